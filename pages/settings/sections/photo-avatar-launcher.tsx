// Until the Character section's avatar picker is in place, this opens the photo flow from
// that section and wears what it saves, as the picker will.
import { useState } from "react";
import { PhotoFlow } from "../avatar-flows/photo-flow";
import { Button } from "../components/controls";
import { useSave, useSettings } from "../shell/page-context";
import { useAvatars } from "../shell/use-avatars";

export function PhotoAvatarLauncher() {
  const [open, setOpen] = useState(false);
  const avatars = useAvatars();
  const settings = useSettings();
  const save = useSave();
  if (!open) {
    return (
      <div className="flow-buttons">
        <Button onClick={() => setOpen(true)}>Make one from a photo…</Button>
      </div>
    );
  }
  return (
    <PhotoFlow
      avatars={avatars}
      onCancel={() => setOpen(false)}
      onSaved={(id) => {
        setOpen(false);
        void save({
          character: {
            characterId: id,
            avatarRevision: settings.character.avatarRevision + 1,
          },
        });
      }}
    />
  );
}
