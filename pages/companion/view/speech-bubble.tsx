// The speech bubble's text for assistive technology. The core draws the bubble itself
// with the characters, in the same paint, so this paints nothing.
import { memo } from "react";

export const SpeechBubble = memo(function SpeechBubble({ text }: { text: string }) {
  return (
    <p className="pimblet-bubble-status" role="status">
      {text}
    </p>
  );
});
