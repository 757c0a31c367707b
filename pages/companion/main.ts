import { bridge } from "../shared/bridge";
import { openPageData } from "../shared/page-data";
import { pageLogger } from "../shared/page-loggers";
import { installErrorCapture } from "./error-capture";

const log = pageLogger("APP");
installErrorCapture(window, log);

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
openPageData(Date.now).catch((error) => log.error("Could not open the local database", error));
