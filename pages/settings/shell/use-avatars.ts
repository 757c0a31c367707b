// The avatar list, read once each time a section that needs it opens.
import { useEffect, useState } from "react";
import type { AvatarOption } from "../avatar-options";
import { usePage } from "./page-context";

export function useAvatars(): readonly AvatarOption[] {
  const { deps } = usePage();
  const [avatars, setAvatars] = useState<readonly AvatarOption[]>([]);
  useEffect(() => {
    let live = true;
    deps.listAvatars().then(
      (list) => live && setAvatars(list),
      (error) =>
        deps.logger("CHARACTER").warn("Could not list avatars for the reminder picker", error),
    );
    return () => {
      live = false;
    };
  }, [deps]);
  return avatars;
}
