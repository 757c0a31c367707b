// The line under "Test setup": what the last key operation or test came to.
import type { AiTestResult } from "../../shared/ai-commentary";
import type { ConnectionTestResult } from "./ai-commands";

export interface StatusLine {
  readonly tone: "idle" | "pending" | "ok" | "error";
  readonly text: string;
}

export const IDLE: StatusLine = { tone: "idle", text: "" };
export const pending = (text: string): StatusLine => ({ tone: "pending", text });
export const failed = (text: string): StatusLine => ({ tone: "error", text });

export function connectionLine(result: ConnectionTestResult): StatusLine {
  if (!result.ok) return failed(`${result.code ? `[${result.code}] ` : ""}${result.detail}`);
  const model = result.model ? ` · ${result.model}` : "";
  const mood = result.mood ? ` [${result.mood}]` : "";
  return {
    tone: "ok",
    text: `Connected in ${result.latencyMs}ms${model}${mood} — "${result.detail}"`,
  };
}

export function companionLine(result: AiTestResult): StatusLine {
  if (!result.ok) return failed(result.error);
  const model = result.model ? ` (${result.model})` : "";
  return {
    tone: "ok",
    text: `Shown on companion [${result.mood}]${model}: "${result.message}"`,
  };
}
