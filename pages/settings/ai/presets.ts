// The AI section's fixed choices: the service presets (choosing one also writes its model
// and address), the personalities, and the triggers of activity pose rules.
import type { AiSettings, PoseRule } from "../../shared/settings/settings-model";
import type { ChoiceOption } from "../components/controls";

export type ProviderId = AiSettings["provider"];

export interface ProviderPreset {
  readonly label: string;
  readonly model: string;
  readonly baseUrl: string;
}

/** Ollama's own default: plain HTTP on this machine. */
export const OLLAMA_DEFAULT_BASE_URL = "http://127.0.0.1:11434";
export const CUSTOM_BASE_URL_EXAMPLE = "http://127.0.0.1:8080/v1/chat/completions";

export const PROVIDER_PRESETS: Readonly<Record<ProviderId, ProviderPreset>> = {
  gemini: { label: "Google Gemini (Free tier)", model: "gemini-2.5-flash", baseUrl: "" },
  groq: { label: "Groq (Free tier)", model: "llama-3.3-70b-versatile", baseUrl: "" },
  openrouter: { label: "OpenRouter", model: "openrouter/free", baseUrl: "" },
  openai: { label: "OpenAI", model: "gpt-4o-mini", baseUrl: "" },
  anthropic: { label: "Anthropic", model: "claude-3-5-haiku-latest", baseUrl: "" },
  ollama: { label: "Ollama (Local)", model: "llama3.2", baseUrl: OLLAMA_DEFAULT_BASE_URL },
  custom: { label: "Custom OpenAI-compatible", model: "", baseUrl: "" },
};

export const PROVIDER_OPTIONS: readonly ChoiceOption<ProviderId>[] = (
  Object.keys(PROVIDER_PRESETS) as ProviderId[]
).map((value) => ({ value, label: PROVIDER_PRESETS[value].label }));

/** Services that answer without a key: a local server, or one the user runs. */
export const keyIsOptional = (provider: ProviderId) =>
  provider === "ollama" || provider === "custom";

export const PERSONA_OPTIONS: readonly ChoiceOption<AiSettings["persona"]>[] = [
  { value: "mix", label: "Surprise Mix (funny / sad / extraordinary)" },
  { value: "funny", label: "Playful / Funny" },
  { value: "sad", label: "Dramatic / Sad" },
  { value: "extraordinary", label: "Poetic / Extraordinary" },
  { value: "caring", label: "Caring" },
];

export const TRIGGER_OPTIONS: readonly ChoiceOption<PoseRule["trigger"]>[] = [
  { value: "opened-now", label: "Opened now" },
  { value: "long-focus", label: "Long focus" },
  { value: "playing-media", label: "Playing media" },
  { value: "closed", label: "Closed" },
  { value: "any", label: "Any" },
];
