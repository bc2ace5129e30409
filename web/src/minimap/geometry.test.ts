import { describe, expect, it } from "vitest";
import { PlainPlan } from "../lib/plan";
import type { Diagnostic, RenderPlan } from "../lib/types";
import { utf16Column } from "../lib/units";
import {
  BAR_OPACITY,
  FALLBACK_COLORS,
  barsOpacity,
  paintBarsBand,
  parseCanvasColor,
  type PixelContext,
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

const diag = (line: number, severity: "error" | "warning"): Diagnostic => ({
  line,
  start_col: utf16Column(0),
  end_col: utf16Column(1),
  severity,
  message: "m",
});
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
    {
      what: "a 1,000-line view box",
      rows: 1000,
      vp: { first: 100, visible: 40 },
      top: 6 + 100 * 0.388,
      height: 40 * 0.388,
    },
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
    paintMinimap(
      ctx,
      { width: 64, height: 400, rows: 2, viewport: null, diagnostics: [], bars, colors: FALLBACK_COLORS },
      {} as CanvasImageSource,
    );
    expect(ctx.calls).toEqual(["clear 0,0,64,400", "image"]);
    expect(layer.rects.map((r) => [r.y, r.alpha, r.color])).toEqual([
      [6, 0.35, "#aaa"],
      [10, 0.35, "#aaa"],
    ]);
    expect(layer.globalAlpha).toBe(1);
  });

  it("plan rows join their spans", () => {
    const p: RenderPlan = {
      total_lines: 1,
      rows: [
        {
          line: 0,
          spans: [
            { text: "  de", role: "keyword" },
            { text: "f x", role: "plain" },
          ],
        },
      ],
    };
    expect(planRowTexts(p)).toEqual(["  def x"]);
  });
});

describe("scrubbing", () => {
  it.each([
    { what: "the very top", y: 0, rows: 1000, vp: { first: 300, visible: 40 }, line: 0 },
    {
      what: "the row under the pointer, moved up by half the view",
      y: 6 + 500 * 0.388,
      rows: 1000,
      vp: { first: 0, visible: 41 },
      line: 480,
    },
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
    {
      what: "the first and the last row",
      before: ["a", "b", "c"],
      after: ["A", "b", "C"],
      change: { first: 0, end: 3 },
    },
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

/**
 * What a canvas shows of translucent rectangles of one colour drawn one over another: each
 * pixel's opacity is 1 - Π(1 - alpha × the part of the pixel the rectangle covers).
 */
function composite(
  rects: { x: number; y: number; w: number; h: number; alpha: number }[],
  width: number,
  top: number,
  bottom: number,
): Float64Array {
  const clear = new Float64Array((bottom - top) * width).fill(1);
  for (const r of rects) {
    for (let py = Math.max(top, Math.floor(r.y)); py < Math.min(bottom, Math.ceil(r.y + r.h)); py++) {
      const dy = Math.min(r.y + r.h, py + 1) - Math.max(r.y, py);
      for (let px = Math.max(0, Math.floor(r.x)); px < Math.min(width, Math.ceil(r.x + r.w)); px++) {
        const dx = Math.min(r.x + r.w, px + 1) - Math.max(r.x, px);
        if (dx > 0 && dy > 0) clear[(py - top) * width + px] *= 1 - r.alpha * dx * dy;
      }
    }
  }
  return clear.map((c) => 1 - c);
}

/** A context that writes pixels into an array and records the rest. */
class PixelRecorder extends RecordingContext implements PixelContext {
  puts: { x: number; y: number; width: number; height: number; data: Uint8ClampedArray }[] = [];
  override fillStyle: unknown = "#000000";
  createImageData(width: number, height: number): ImageData {
    return { width, height, data: new Uint8ClampedArray(width * height * 4), colorSpace: "srgb" } as ImageData;
  }
  putImageData(image: ImageData, x: number, y: number): void {
    this.puts.push({ x, y, width: image.width, height: image.height, data: image.data });
  }
}

describe("rows thinner than a pixel", () => {
  const texts = (rows: number) =>
    Array.from({ length: rows }, (_, i) => "  ".repeat(i % 7) + "x".repeat(i % 13 === 0 ? 0 : 3 + ((i * 7) % 80)));

  it.each([
    { what: "1,000 rows in 400 px", rows: 1000, height: 400, top: 0, bottom: 400 },
    { what: "100,000 rows in 600 px", rows: 100000, height: 600, top: 0, bottom: 600 },
    { what: "a band of 5,000 rows", rows: 5000, height: 300, top: 101, bottom: 117 },
  ])("$what: each pixel as opaque as the bars drawn one by one", ({ rows, height, top, bottom }) => {
    const bars = minimapBars(texts(rows), rowHeight(height, rows));
    const drawn = new RecordingContext();
    paintBars(drawn, bars, "#aaa");
    const expected = composite(drawn.rects, 64, top, bottom);
    const got = barsOpacity(bars, 64, top, bottom);
    expect(got.length).toBe(expected.length);
    let worst = 0;
    for (let p = 0; p < got.length; p++) worst = Math.max(worst, Math.abs(got[p] - expected[p]));
    expect(worst).toBeLessThan(1e-5);
    // Rows share pixels: some pixels hold more than one bar.
    expect(Math.max(...got)).toBeGreaterThan(BAR_OPACITY + 0.1);
  });

  it.each([
    { what: "whole pixels", x: 6, w: 3, y: 2, expect: [[2, [0, 0, 0, 0, 0, 0, 0.35, 0.35, 0.35, 0]]] },
    { what: "a part of the end pixels", x: 6.5, w: 2, y: 2, expect: [[2, [0, 0, 0, 0, 0, 0, 0.175, 0.35, 0.175, 0]]] },
    { what: "inside one pixel", x: 6.25, w: 0.5, y: 2, expect: [[2, [0, 0, 0, 0, 0, 0, 0.175, 0, 0, 0]]] },
    {
      what: "across two pixel rows",
      x: 6,
      w: 1,
      y: 2.25,
      expect: [
        [2, [0, 0, 0, 0, 0, 0, 0.35 * 0.75, 0, 0, 0]],
        [3, [0, 0, 0, 0, 0, 0, 0.35 * 0.25, 0, 0, 0]],
      ],
    },
    { what: "cut at the right edge", x: 8.5, w: 5, y: 2, expect: [[2, [0, 0, 0, 0, 0, 0, 0, 0, 0.175, 0.35]]] },
  ])("one bar over $what", ({ x, w, y, expect: rows }) => {
    // Row 0 (empty) is at the top margin; rows are as high as it takes to put row 1 at y.
    const bars = { x: Float64Array.of(0, x), w: Float64Array.of(0, w), h: y - 6, height: 1 };
    const got = barsOpacity(bars, 10, 0, 5);
    for (const [py, want] of rows as [number, number[]][]) {
      expect(Array.from(got.slice(py * 10, py * 10 + 10)).map((v) => Math.round(v * 1e6) / 1e6)).toEqual(
        want.map((v) => Math.round(v * 1e6) / 1e6),
      );
    }
    const touched = new Set((rows as [number, number[]][]).map(([py]) => py));
    for (let py = 0; py < 5; py++)
      if (!touched.has(py)) expect(Array.from(got.slice(py * 10, py * 10 + 10)).every((v) => v === 0)).toBe(true);
  });

  it("bars piled on one pixel: 1 - 0.65^n", () => {
    const n = 5;
    const bars = { x: new Float64Array(n).fill(6), w: new Float64Array(n).fill(1), h: 0, height: 1 };
    expect(barsOpacity(bars, 8, 6, 7)[6]).toBeCloseTo(1 - (1 - BAR_OPACITY) ** n, 6);
  });

  it.each([
    { s: "#8b93a9", rgba: { r: 0x8b, g: 0x93, b: 0xa9, a: 1 } },
    { s: "rgba(10, 20, 30, 0.5)", rgba: { r: 10, g: 20, b: 30, a: 0.5 } },
    { s: "rgb(1, 2, 3)", rgba: { r: 1, g: 2, b: 3, a: 1 } },
    { s: "color(srgb 1 0 0)", rgba: null },
  ])("a context's colour $s", ({ s, rgba }) => {
    expect(parseCanvasColor(s)).toEqual(rgba);
  });

  it("100,000 rows are written as one image of the bars' colour; rows of a pixel or more bar by bar", () => {
    const rows = texts(100000);
    const bars = minimapBars(rows, rowHeight(600, rows.length));
    const ctx = new PixelRecorder();
    ctx.fillStyle = "#8b93a9";
    paintBarsBand(ctx, bars, "#8b93a9", 64, 0, 600);
    expect(ctx.rects).toEqual([]);
    expect(ctx.puts.map((p) => [p.x, p.y, p.width, p.height])).toEqual([[0, 0, 64, 600]]);
    const data = ctx.puts[0].data;
    const alpha = barsOpacity(bars, 64, 0, 600);
    for (let p = 0; p < alpha.length; p += 97) {
      expect(data[4 * p + 3]).toBe(Math.round(alpha[p] * 255));
      if (alpha[p] > 0) expect([data[4 * p], data[4 * p + 1], data[4 * p + 2]]).toEqual([0x8b, 0x93, 0xa9]);
    }

    const few = minimapBars(["abc", "  de"], 4);
    const wide = new PixelRecorder();
    paintBarsBand(wide, few, "#aaa", 64, 0, 400);
    expect(wide.puts).toEqual([]);
    expect(wide.rects.map((r) => [r.x, r.y, r.alpha])).toEqual([
      [6, 6, BAR_OPACITY],
      [6 + 2.2, 10, BAR_OPACITY],
    ]);
  });
});
