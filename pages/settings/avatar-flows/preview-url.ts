// Object URLs for previews of chosen files, released once nothing shows them.
import { useEffect, useRef } from "react";

/** Revokes every URL of the set when the flow closes. */
export function useObjectUrls() {
  const urls = useRef(new Set<string>());
  useEffect(() => {
    const held = urls.current;
    return () => {
      for (const url of held) URL.revokeObjectURL(url);
      held.clear();
    };
  }, []);
  return {
    make(blob: Blob): string {
      const url = URL.createObjectURL(blob);
      urls.current.add(url);
      return url;
    },
    release(url: string | undefined) {
      if (!url || !urls.current.delete(url)) return;
      URL.revokeObjectURL(url);
    },
  };
}
