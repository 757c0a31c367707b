// Stand-in until the photo flow lands: says so, and offers only Cancel.
import type { AvatarEntry } from "../../shared/avatars/avatar-catalogue";
import { Button } from "../components/controls";

export function PhotoFlow({
  onCancel,
}: {
  avatars: readonly AvatarEntry[];
  onSaved: (newId: string) => void;
  onCancel: () => void;
}) {
  return (
    <section className="avatar-flow" aria-label="Make an avatar from a photo">
      <h3 className="flow-title">Make an avatar from a photo</h3>
      <p className="flow-hint">
        Making an avatar from a photo arrives in a later version of Pimblet.
      </p>
      <div className="flow-actions">
        <Button tone="danger" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </section>
  );
}
