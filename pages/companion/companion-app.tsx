// Binds the controller's view state to the overlay view.
import { useMemo, useSyncExternalStore } from "react";

import type { CompanionController } from "./controller/companion-controller";
import { CompanionOverlay, type OverlayCharacter } from "./view/companion-overlay";

export function CompanionApp({ controller }: { controller: CompanionController }) {
  const view = useSyncExternalStore(controller.subscribeView, controller.getViewState);
  const character: OverlayCharacter = useMemo(
    () => ({ width: view.size.width, height: view.size.height }),
    [view.size.width, view.size.height],
  );
  return (
    <CompanionOverlay
      visible={view.visible}
      layout={view.layout}
      character={character}
      hitbox={view.character.manifest.hitbox}
      bubbleText={view.bubbleText}
      entrance={view.entrance}
      debug={view.debug}
      pointerTarget={controller.interaction}
      characterPosition={controller.characterPosition}
    />
  );
}
