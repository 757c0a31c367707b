// The companion script the core evaluates: one classic script, and nothing of React or the
// web page in it (the no-DOM type check cannot see a React import through its own types).
import { resolve } from "node:path";
import type { Rolldown } from "vite";
import { build } from "vite";
import { describe, expect, it } from "vitest";

const ROOT = resolve(import.meta.dirname, "../../..");

describe("companion.js", () => {
  it("is one self-contained classic script without React, the view or import.meta", async () => {
    const result = await build({
      configFile: resolve(ROOT, "vite.companion.config.ts"),
      logLevel: "silent",
      build: { write: false },
    });
    const outputs = (Array.isArray(result) ? result : [result]).flatMap(
      (r) => (r as Rolldown.RolldownOutput).output,
    );
    expect(outputs.map((o) => o.fileName)).toEqual(["companion.js"]);
    const chunk = outputs[0] as Rolldown.OutputChunk;
    const modules = chunk.moduleIds.map((id) => id.replace(ROOT, ""));
    expect(modules).toContain("/pages/shared/bridge.ts");
    expect(
      modules.filter((id) =>
        /node_modules\/(react|react-dom|scheduler|sonner)\/|\.tsx$|\/view\//.test(id),
      ),
    ).toEqual([]);
    expect(chunk.code).toMatch(/^\(function\(/);
    expect(chunk.code).not.toMatch(/import\.meta|\bimport\(|^\s*(import|export)\b/m);
  }, 30_000);
});
