// What the page does on its own in a plain browser, where no back end answers: the local
// text conversions and the local Format Document.
import { errorText } from "../lib/errorText";
import { jsonMinify, jsonReindent } from "./json";

const utf8 = new TextEncoder();

function bytesToBinary(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return s;
}

/** The words of the case conversions. */
export function words(text: string): string[] {
  const out: string[] = [];
  let cur = "";
  let prev = "";
  for (const ch of text) {
    if (/\s/u.test(ch) || ch === "_" || ch === "-") {
      if (cur) out.push(cur);
      cur = "";
    } else {
      if (/[A-Z]/.test(ch) && /[a-z0-9]/.test(prev) && cur) {
        out.push(cur);
        cur = "";
      }
      cur += ch;
    }
    prev = ch;
  }
  if (cur) out.push(cur);
  return out;
}

function capitalise(word: string): string {
  const [first = "", ...rest] = Array.from(word);
  return first.toUpperCase() + rest.join("").toLowerCase();
}

function lines(text: string): string[] {
  const parts = text.split("\n");
  if (parts.length > 0 && parts[parts.length - 1] === "") parts.pop();
  return parts;
}

const joinLines = (ls: string[]) => ls.join("\n") + "\n";

function hexDecode(text: string): string {
  const digits = text.replace(/\s+/gu, "");
  if (digits.length % 2 !== 0) throw new Error("odd number of hex digits");
  const bytes = new Uint8Array(digits.length / 2);
  for (let i = 0; i < digits.length; i += 2) {
    const pair = digits.slice(i, i + 2);
    if (!/^[0-9a-fA-F]{2}$/.test(pair)) throw new Error(`invalid hex digits "${pair}" at position ${i}`);
    bytes[i / 2] = parseInt(pair, 16);
  }
  return new TextDecoder("utf-8").decode(bytes);
}

function base64Decode(text: string): string {
  const bin = atob(text.trim());
  const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

const conversions: Record<string, (text: string) => string> = {
  "json.minify": jsonMinify,
  "base64.encode": (t) => btoa(bytesToBinary(utf8.encode(t))),
  "base64.decode": base64Decode,
  "url.encode": (t) => encodeURIComponent(t),
  "url.decode": (t) => decodeURIComponent(t),
  "hex.encode": (t) => Array.from(utf8.encode(t), (b) => b.toString(16).padStart(2, "0")).join(""),
  "hex.decode": hexDecode,
  "case.upper": (t) => t.toUpperCase(),
  "case.lower": (t) => t.toLowerCase(),
  "case.title": (t) => words(t).map(capitalise).join(" "),
  "case.snake": (t) =>
    words(t)
      .map((w) => w.toLowerCase())
      .join("_"),
  "case.kebab": (t) =>
    words(t)
      .map((w) => w.toLowerCase())
      .join("-"),
  "case.camel": (t) =>
    words(t)
      .map((w, i) => (i === 0 ? w.toLowerCase() : capitalise(w)))
      .join(""),
  "lines.sort": (t) => joinLines(lines(t).sort()),
  "lines.sortdesc": (t) => joinLines(lines(t).sort().reverse()),
  "lines.dedupe": (t) => joinLines([...new Set(lines(t))]),
  "lines.reverse": (t) => joinLines(lines(t).reverse()),
};

/** A conversion done on the page; rejects with the message to show. */
export function convertLocal(op: string, text: string): Promise<string> {
  const f = conversions[op];
  if (!f) return Promise.reject("available in the app");
  try {
    return Promise.resolve(f(text));
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

export interface LocalFormat {
  text: string;
  formatter: "json" | "tidy";
}

/**
 * Format Document on the page: JSON re-indented by two spaces, anything else tidied (trailing
 * blanks and tabs removed, exactly one final newline). Throws "invalid JSON" for bad JSON.
 */
export function formatLocal(language: string, text: string): LocalFormat {
  if (language === "JSON") {
    try {
      return { text: jsonReindent(text) + "\n", formatter: "json" };
    } catch {
      throw new Error("invalid JSON");
    }
  }
  const tidied = text
    .split("\n")
    .map((l) => l.replace(/[ \t]+$/, ""))
    .join("\n")
    .replace(/\n+$/, "");
  return { text: tidied + "\n", formatter: "tidy" };
}
