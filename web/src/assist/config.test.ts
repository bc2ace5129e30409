import { describe, expect, it } from "vitest";
import { originOf, parseStoredAssist, parseTemperature, storedAssistText, DEFAULT_ASSIST } from "./config";

describe("originOf", () => {
  it.each([
    ["http://localhost:11434/v1", "http://localhost:11434"],
    ["https://API.openai.com/v1/", "https://api.openai.com"],
    ["https://api.openai.com:443/x", "https://api.openai.com"],
    ["https://api.deepseek.com", "https://api.deepseek.com"],
    ["  http://127.0.0.1:8080/v1  ", "http://127.0.0.1:8080"],
    ["localhost:1", "localhost:1"],
    ["ftp://host/x", "ftp://host/x"],
    ["", ""],
  ])("%j → %j", (url, origin) => {
    expect(originOf(url)).toBe(origin);
  });
});

describe("stored settings", () => {
  it.each([
    [null, DEFAULT_ASSIST, null],
    ["garbage", DEFAULT_ASSIST, null],
    ['{"model":"m"}', { ...DEFAULT_ASSIST, model: "m" }, null],
    [
      '{"base_url":"http://x/v1","temperature":0.7,"api_key":"sk-1"}',
      { ...DEFAULT_ASSIST, base_url: "http://x/v1", temperature: 0.7 },
      "sk-1",
    ],
    ['{"temperature":"hot","api_key":""}', DEFAULT_ASSIST, null],
  ])("%j", (stored, settings, legacyKey) => {
    expect(parseStoredAssist(stored)).toEqual({ settings, legacyKey });
  });

  it("writes no key", () => {
    expect(storedAssistText({ base_url: "u", model: "m", temperature: 0 })).toBe(
      '{"base_url":"u","model":"m","temperature":0}',
    );
  });

  it.each([
    ["", 0],
    ["0.5", 0.5],
    ["x", 0],
  ])("temperature %j → %j", (text, n) => {
    expect(parseTemperature(text)).toBe(n);
  });
});
