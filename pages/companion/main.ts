import { bridge } from "../shared/bridge";
import { createPageLogger } from "../shared/logger";

const log = createPageLogger("APP", (level, line, location) => bridge.log(level, line, location));

// Until the character engine runs, stand the window on the floor of the primary work area.
async function placeOnFloor(): Promise<void> {
  const monitor = await bridge.primaryMonitor();
  if (!monitor) return;
  const scale = await bridge.window.scaleFactor();
  const size = 96;
  const { position, size: area } = monitor.workArea;
  await bridge.window.setPosition(
    position.x + Math.round((area.width - size * scale) / 2),
    position.y + area.height - size * scale,
  );
}

placeOnFloor().catch((error) => log.error("Could not place the companion window", error));
