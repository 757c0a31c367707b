// A file input drawn as a button. It is emptied after every choice, so choosing the
// same file again still counts as a choice.
import { PICTURE_ACCEPT } from "./picture-file";

export function FileChooser({
  text,
  label,
  onFile,
  disabled,
}: {
  /** What the button reads. */
  text: string;
  /** The input's accessible name. */
  label: string;
  onFile: (file: File) => void;
  disabled?: boolean;
}) {
  return (
    <label className={disabled ? "button file-chooser disabled" : "button file-chooser"}>
      {text}
      <input
        type="file"
        accept={PICTURE_ACCEPT}
        aria-label={label}
        disabled={disabled}
        onChange={(e) => {
          const file = e.currentTarget.files?.[0];
          e.currentTarget.value = "";
          if (file) onFile(file);
        }}
      />
    </label>
  );
}
