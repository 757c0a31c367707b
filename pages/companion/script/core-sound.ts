// The performance sounds played by the core (`play_sound`, GStreamer), which has the two
// the announcements name. Whether sound is on, and how loud, stay the sound player's.
import type { InvokeLike } from "../../shared/characters/load-character";
import type { SoundLoader } from "../reminders/sound-player";

/** "/sounds/chime.wav" → "chime"; the core knows no other sounds. */
const SOUND_URL = /^(?:pimblet:\/\/localhost)?\/sounds\/(chime|alert)\.wav$/;

export function coreSoundLoader(invoke: InvokeLike): SoundLoader {
  return async (url) => {
    const name = SOUND_URL.exec(url)?.[1];
    if (!name) throw new Error(`The core has no sound at ${url}`);
    return {
      play: async (volume) => {
        await invoke("play_sound", { name, volume });
      },
      // A second's chime is left to finish: the core has no way to cut it short.
      stop: () => undefined,
    };
  };
}
