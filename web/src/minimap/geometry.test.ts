import { describe, expect, it } from "vitest";
import { PlainPlan } from "../lib/plan";
import type { Diagnostic, RenderPlan } from "../lib/types";
import { utf16Column } from "../lib/units";
import {
  FALLBACK_COLORS,
  type MinimapContext,
  changedRows,
  type MinimapScene,
  minimapBars,
  paintBars,
  paintMinimap,
  planRowTexts,
  repaintBarsBand,
  rowHeight,
  rowsBand,
  scrubLine,
} from "./geometry";

/** A 2D context that records every drawing call with the style and opacity in force. */
class RecordingContext implements MinimapContext {
  fillStyle: unknown = "#000";
  globalAlpha = 1;
  calls: string[] = [];
  rects: { x: number; y: number; w: number; h: number; color: string; alpha: number }[] = [];
  clearRect(x: number, y: number, w: number, h: number): void {
    this.calls.push(`clear ${x},${y},${w},${h}`);
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.rects.push({ x, y, w, h, color: String(this.fillStyle), alpha: this.globalAlpha });
    this.calls.push("fill");
  }
  drawImage(): void {
    this.calls.push("image");
  }
}

const diag = (line: number, severity: "error" | "warning"): Diagnostic => ({ line, start_col: utf16Column(0), end_col: utf16Column(1), severity, message: "m" });
const COLORS = { text: "#aaa", accent: "#00f", error: "#f00" };

function paint(plan: RenderPlan, height: number, viewport: MinimapScene["viewport"], diagnostics: Diagnostic[] = []) {
  const rows = planRowTexts(plan);
  const ctx = new RecordingContext();
  const bars = minimapBars(rows, rowHeight(height, rows.length));
  paintMinimap(ctx, { width: 64, height, rows: rows.length, viewport, diagnostics, bars, colors: COLORS });
  return ctx;
}

const plan = (lines: string[]): RenderPlan => PlainPlan(lines.join("\n"));

describe("minimap geometry", () => {
  it.each([
    { rows: 1000, height: 400, h: 388 / 1000 },
    { rows: 10, height: 400, h: 4 },
    { rows: 0, height: 400, h: 4 },
    { rows: 97, height: 400, h: 4 },
    { rows: 98, height: 400, h: 388 / 98 },
  ])("row height for $rows rows in $height px", ({ rows, height, h }) => {
    expect(rowHeight(height, rows)).toBeCloseTo(h, 10);
  });

  it("draws one bar per row with text: indent, length, height and place", () => {
    const lines = ["abc", "", "    ", "\tx y ", "a".repeat(100), "  " + "b".repeat(10)];
    const ctx = paint(plan(lines), 400, null);
    const bars = ctx.rects.filter((r) => r.alpha === 0.35);
    expect(bars.map((b) => [b.x, b.y, b.w])).toEqual([
      [6, 6, 0.85 * 3],
      [6 + 1.1, 6 + 3 * 4, 0.85 * 3],
      [6, 6 + 4 * 4, 52],
      [6 + 2.2, 6 + 5 * 4, 0.85 * 10],
    ]);
    expect(bars.every((b) => b.h === 2 && b.color === "#aaa")).toBe(true);
  });

  it.each([
    { h: 4, barH: 2 },
    { h: 2, barH: 1.4 },
    { h: 0.388, barH: 1 },
  ])("bars are max(1, min(0.7 h, 2)) high: $h → $barH", ({ h, barH }) => {
    expect(minimapBars(["x"], h).height).toBeCloseTo(barH, 10);
  });

  it("draws in order: clear, view box, bars, diagnostics", () => {
    const ctx = paint(plan(["a", "b"]), 400, { first: 0, visible: 2 }, [diag(1, "error")]);
    expect(ctx.calls).toEqual(["clear 0,0,64,400", "fill", "fill", "fill", "fill", "fill", "fill"]);
    expect(ctx.rects.map((r) => r.alpha)).toEqual([0.24, 0.85, 0.85, 0.35, 0.35, 1]);
  });

  it.each([
    { what: "a 1,000-line view box", rows: 1000, vp: { first: 100, visible: 40 }, top: 6 + 100 * 0.388, height: 40 * 0.388 },
    { what: "a short box is 6 px high", rows: 1000, vp: { first: 0, visible: 5 }, top: 6, height: 6 },
    { what: "the box ends at the last row", rows: 10, vp: { first: 8, visible: 40 }, top: 6 + 32, height: 8 },
  ])("$what", ({ rows, vp, top, height }) => {
    const ctx = paint(PlainPlan("x\n".repeat(rows - 1) + "x"), 400, vp);
    const [fillBox, topLine, bottomLine] = ctx.rects;
    expect(fillBox).toMatchObject({ x: 0, w: 64, color: "#00f", alpha: 0.24 });
    expect(fillBox.y).toBeCloseTo(top, 6);
    expect(fillBox.h).toBeCloseTo(height, 6);
    expect(topLine).toMatchObject({ x: 0, w: 64, h: 1.5, alpha: 0.85 });
    expect(topLine.y).toBeCloseTo(top, 6);
    expect(bottomLine.y).toBeCloseTo(top + height - 1.5, 6);
  });

  it.each([
    { what: "no viewport", vp: null },
    { what: "an empty viewport", vp: { first: 0, visible: 0 } },
  ])("no box with $what", ({ vp }) => {
    const ctx = paint(plan(["a"]), 400, vp);
    expect(ctx.rects.filter((r) => r.color === "#00f")).toEqual([]);
  });

  it("diagnostics: warnings always in their own colour, the rest in the error colour", () => {
    const ctx = paint(PlainPlan("x\n".repeat(999)), 400, null, [diag(10, "warning"), diag(500, "error")]);
    const marks = ctx.rects.filter((r) => r.alpha === 1);
    expect(marks.map((m) => [m.x, m.w, m.color])).toEqual([
      [0, 4, "#e6b450"],
      [0, 4, "#f00"],
    ]);
    expect(marks[0].y).toBeCloseTo(6 + 10 * 0.388, 6);
    expect(marks[0].h).toBe(2);
    const big = paint(plan(["a", "b"]), 400, null, [diag(1, "error")]).rects.filter((r) => r.alpha === 1);
    expect(big[0]).toMatchObject({ y: 10, h: 4 });
  });

  it("a kept picture of the bars stands in for drawing them", () => {
    const rows = planRowTexts(plan(["abc", "def"]));
    const bars = minimapBars(rows, 4);
    const layer = new RecordingContext();
    paintBars(layer, bars, "#aaa");
    const ctx = new RecordingContext();
    paintMinimap(ctx, { width: 64, height: 400, rows: 2, viewport: null, diagnostics: [], bars, colors: FALLBACK_COLORS }, {} as CanvasImageSource);
    expect(ctx.calls).toEqual(["clear 0,0,64,400", "image"]);
    expect(layer.rects.map((r) => [r.y, r.alpha, r.color])).toEqual([
      [6, 0.35, "#aaa"],
      [10, 0.35, "#aaa"],
    ]);
    expect(layer.globalAlpha).toBe(1);
  });

  it("plan rows join their spans", () => {
    const p: RenderPlan = { total_lines: 1, rows: [{ line: 0, spans: [{ text: "  de", role: "keyword" }, { text: "f x", role: "plain" }] }] };
    expect(planRowTexts(p)).toEqual(["  def x"]);
  });
});

describe("scrubbing", () => {
  it.each([
    { what: "the very top", y: 0, rows: 1000, vp: { first: 300, visible: 40 }, line: 0 },
    { what: "the row under the pointer, moved up by half the view", y: 6 + 500 * 0.388, rows: 1000, vp: { first: 0, visible: 41 }, line: 480 },
    { what: "without a viewport, the row itself", y: 6 + 500 * 0.388, rows: 1000, vp: null, line: 500 },
    { what: "past the last row, not clamped", y: 398, rows: 10, vp: null, line: 98 },
    { what: "above the first row", y: -50, rows: 10, vp: null, line: 0 },
    { what: "a canvas too small for any row", y: 5, rows: 10, vp: null, line: 0 },
  ])("$what", ({ y, rows, vp, line }) => {
    const height = y === 5 ? 10 : 400;
    expect(scrubLine(y, height, rows, vp)).toBe(line);
  });
});

describe("repainting the band of changed rows", () => {
  it.each([
    { what: "the same rows", before: ["a", "b", "c"], after: ["a", "b", "c"], change: null },
    { what: "one row in the middle", before: ["a", "b", "c"], after: ["a", "B", "c"], change: { first: 1, end: 2 } },
    { what: "the first and the last row", before: ["a", "b", "c"], after: ["A", "b", "C"], change: { first: 0, end: 3 } },
    { what: "a row added: every row moves", before: ["a", "b"], after: ["a", "x", "b"], change: { first: 0, end: 3 } },
  ])("$what", ({ before, after, change }) => {
    expect(changedRows(before, after)).toEqual(change);
  });

  it.each([
    { what: "rows thinner than a pixel", rows: 1000, changed: [500, 501] },
    { what: "several rows at the top", rows: 1000, changed: [0, 3] },
    { what: "the last row", rows: 1000, changed: [999, 1000] },
    { what: "rows of 4 px", rows: 50, changed: [20, 22] },
  ])("$what: every bar that reaches into the band is drawn again, cut to it", ({ rows, changed }) => {
    const height = 400;
    const h = rowHeight(height, rows);
    const texts = Array.from({ length: rows }, (_, i) => "  ".repeat(i % 5) + "x".repeat(10 + (i % 30)));
    const edited = texts.map((t, i) => (i >= changed[0] && i < changed[1] ? "        " + t + " more" : t));
    const change = changedRows(texts, edited)!;
    expect(change).toEqual({ first: changed[0], end: changed[1] });
    const band = rowsBand(change.first, change.end, h);
    const bars = minimapBars(edited, h);
    // The band holds the changed rows' bars whole, in whole pixels.
    expect(band.top).toBeLessThanOrEqual(6 + change.first * h);
    expect(band.bottom).toBeGreaterThanOrEqual(6 + (change.end - 1) * h + bars.height);
    expect([band.top % 1, band.bottom % 1]).toEqual([0, 0]);

    const whole = new RecordingContext();
    paintBars(whole, bars, "#aaa");
    const cut = (r: (typeof whole.rects)[number]) => {
      const y = Math.max(r.y, band.top);
      return { ...r, y, h: Math.min(r.y + r.h, band.bottom) - y };
    };
    const expected = whole.rects.filter((r) => r.y < band.bottom && r.y + r.h > band.top).map(cut);
    const ctx = new RecordingContext();
    repaintBarsBand(ctx, bars, "#aaa", 64, band.top, band.bottom);
    expect(ctx.calls[0]).toBe(`clear 0,${band.top},64,${band.bottom - band.top}`);
    expect(ctx.rects).toEqual(expected);
    expect(expected.length).toBeGreaterThan(0);
    expect(ctx.globalAlpha).toBe(1);
  });

  it.each([
    { what: "one row changed", edit: (t: string[]) => t.map((x, i) => (i === 40 ? "    moved " + x : x)) },
    { what: "rows emptied", edit: (t: string[]) => t.map((x, i) => (i > 10 && i < 20 ? "   " : x)) },
    { what: "nothing changed", edit: (t: string[]) => t.slice() },
    { what: "a row added", edit: (t: string[]) => [...t.slice(0, 5), "new", ...t.slice(5)] },
  ])("bars made from the last ones are those made afresh: $what", ({ edit }) => {
    const texts = Array.from({ length: 100 }, (_, i) => "  ".repeat(i % 3) + "word ".repeat(1 + (i % 9)));
    const after = edit(texts);
    const h = rowHeight(400, after.length);
    const before = minimapBars(texts, rowHeight(400, texts.length));
    const paint = (bars: ReturnType<typeof minimapBars>) => {
      const ctx = new RecordingContext();
      paintBars(ctx, bars, "#aaa");
      return ctx.rects;
    };
    const reused = minimapBars(after, h, { bars: before, rowTexts: texts });
    expect(paint(reused)).toEqual(paint(minimapBars(after, h)));
    expect(paint(before)).toEqual(paint(minimapBars(texts, rowHeight(400, texts.length))));
  });
});
