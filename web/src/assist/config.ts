// The assistant settings the page keeps: the model server, the model and the temperature in
// local storage; the API key is kept apart, per server origin (apiKeys.ts).

/** The settings without the key. */
export interface AssistSettings {
  base_url: string;
  model: string;
  temperature: number;
}

export const DEFAULT_BASE_URL = "http://localhost:11434/v1";

export const DEFAULT_ASSIST: AssistSettings = {
  base_url: DEFAULT_BASE_URL,
  model: "qwen2.5:14b",
  temperature: 0.2,
};

export interface Preset {
  id: string;
  label: string;
  base_url: string;
  model: string;
}

export const PRESETS: readonly Preset[] = [
  { id: "ollama", label: "Local (Ollama)", base_url: DEFAULT_BASE_URL, model: "qwen2.5:14b" },
  { id: "deepseek", label: "DeepSeek", base_url: "https://api.deepseek.com", model: "deepseek-coder" },
  { id: "openai", label: "OpenAI", base_url: "https://api.openai.com/v1", model: "gpt-4o-mini" },
];

/**
 * The server a key belongs to: scheme, host and port of the base URL. A base URL that is not
 * an absolute http(s) URL is its own origin (trimmed), so it never shares another's key.
 */
export function originOf(baseUrl: string): string {
  const t = baseUrl.trim();
  try {
    const u = new URL(t);
    if (u.protocol === "http:" || u.protocol === "https:") return u.origin;
  } catch {
    // not a URL
  }
  return t;
}

export interface StoredAssist {
  settings: AssistSettings;
  /** An API key found in the stored object (written by an older version), or null. */
  legacyKey: string | null;
}

/** The stored object merged over the defaults (stored members of the right type win). */
export function parseStoredAssist(stored: string | null): StoredAssist {
  let obj: Record<string, unknown> = {};
  if (stored !== null) {
    try {
      const v: unknown = JSON.parse(stored);
      if (v !== null && typeof v === "object" && !Array.isArray(v)) obj = v as Record<string, unknown>;
    } catch {
      // the defaults
    }
  }
  const str = (k: string, d: string) => (typeof obj[k] === "string" ? (obj[k] as string) : d);
  const t = obj.temperature;
  return {
    settings: {
      base_url: str("base_url", DEFAULT_ASSIST.base_url),
      model: str("model", DEFAULT_ASSIST.model),
      temperature: typeof t === "number" && Number.isFinite(t) ? t : DEFAULT_ASSIST.temperature,
    },
    legacyKey: typeof obj.api_key === "string" && obj.api_key !== "" ? obj.api_key : null,
  };
}

/** The stored text of the settings: never a key. */
export function storedAssistText(s: AssistSettings): string {
  return JSON.stringify({ base_url: s.base_url, model: s.model, temperature: s.temperature });
}

/** The temperature field's value: an empty field (or one that holds no number) gives 0. */
export function parseTemperature(text: string): number {
  const n = text.trim() === "" ? 0 : Number(text);
  return Number.isFinite(n) ? n : 0;
}
