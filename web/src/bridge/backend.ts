// The only place the page names back-end commands. Each wrapper passes one object of named
// arguments to the shell and returns its promise (rejections carry the command's error string);
// only analyzeDrop neither waits nor reports. Whole plans that arrive with their text get one row
// per line of the editor (fitPlan); windowed ones come as the back end sent them. The columns of
// findings become the page's (pageDiagnostics).
import { Channel, dialog, invoke, isDesktop } from "../shell";
import { completePlan, fitPlan } from "../lib/plan";
import { pageDiagnostics } from "../lib/units";
import type {
  AnalysedText,
  Analysis,
  AssistConfig,
  BackendAnalysis,
  BackendDiagnostic,
  AssistEvent,
  CoreInfo,
  Diagnostic,
  DirEntry,
  FixLintsResult,
  FormatResult,
  LineWindow,
  Opened,
  PlanRows,
  RenderPlan,
  WriteResult,
} from "../lib/types";

export { isDesktop };

export const coreInfo = () => invoke<CoreInfo>("core_info", {});

/**
 * Opens a file: its text, and the plan of its first screen only (lines [0, 200), none past the
 * colour limit, `limited` then true). For the page's whole-document plan the other lines get
 * plain rows here (completePlan); a windowed plan store reads `openedAsSent` instead.
 */
export const readFile = (path: string) =>
  openedAsSent(path).then((o) => ({ ...o, plan: completePlan(fitPlan(o.plan, o.text), o.text) }));
/** read_file's answer untouched: `plan.rows` holds the first screen's rows only. */
export const openedAsSent = (path: string) => invoke<Opened>("read_file", { path });

export const writeFile = (path: string, text: string, eol: string, overwrite?: string) =>
  invoke<WriteResult>("write_file", overwrite === undefined ? { path, text, eol } : { path, text, eol, overwrite });

/**
 * A fresh plan of a text the page holds (after a save, a fix or a format): every row, or with a
 * window only the rows of that window (clamped to the text; none past the colour limit).
 */
export function rehighlight(path: string, text: string, window?: LineWindow): Promise<RenderPlan> {
  if (window) return invoke<RenderPlan>("rehighlight", { path, text, first: window.first, count: window.count });
  return invoke<RenderPlan>("rehighlight", { path, text }).then((plan) => fitPlan(plan, text));
}

/** The tab's analysis `base` text with [from, to) (UTF-16 code units) replaced by `insert`. */
export interface AnalyzeEdit {
  base: number;
  from: number;
  to: number;
  insert: string;
}

/**
 * Analyses a tab's text, off the back end's main thread. With a window, the plan holds only the
 * rows of that window (the rows the view shows plus a margin); without one, every row. Answers
 * null when a newer analyze of the same tab made this one stale before it ran: drop it. The
 * answer's `generation` names this text for analyzeRows. `since`: the generation whose rows of
 * the window the page holds; the answer may then hold only the rows that changed (its `since` set).
 * `edit`: the change from the tab's analysis `edit.base` text, which the back end holds, to `text`:
 * sent in place of the text; when the back end no longer holds that text, the text is sent.
 */
export function analyze(
  id: number,
  path: string,
  text: string,
  withDiagnostics: boolean,
  window?: LineWindow,
  since?: number,
  edit?: AnalyzeEdit,
): Promise<Analysis | null> {
  const rest = window
    ? { withDiagnostics, first: window.first, count: window.count, ...(since === undefined ? {} : { since }) }
    : { withDiagnostics };
  const whole = () => invoke<BackendAnalysis | null>("analyze", { id, path, text, ...rest });
  const asked = edit
    ? invoke<BackendAnalysis | null>("analyze", {
        id,
        path,
        base: edit.base,
        edit: { from: edit.from, to: edit.to, insert: edit.insert },
        length: text.length,
        ...rest,
      }).catch(whole)
    : whole();
  return asked.then((a) =>
    a === null
      ? null
      : { ...a, plan: window ? a.plan : fitPlan(a.plan, text), diagnostics: pageDiagnostics(a.diagnostics, text) },
  );
}

/**
 * The rows of a window of the text that the tab's analysis `generation` analysed, highlighted
 * over those rows only (for rows that scroll into view). Null when the tab's analyzer is gone,
 * holds another generation by now, or has no colours for that text (no grammar, past the colour
 * limit): the page keeps those rows plain and asks again after its next analyze.
 */
export const analyzeRows = (id: number, generation: number, window: LineWindow) =>
  invoke<PlanRows | null>("analyze_rows", { id, generation, first: window.first, count: window.count });

export function analyzeDrop(id: number): void {
  invoke<null>("analyze_drop", { id }).catch(() => {});
}
/**
 * Findings of a text. With `analysed` (the analysis of a tab that analysed this very text) only
 * its name is sent; when the back end no longer holds that text, the text itself is sent.
 */
function findings(cmd: string, path: string, text: string, analysed?: AnalysedText): Promise<Diagnostic[] | null> {
  const sent = () => invoke<BackendDiagnostic[] | null>(cmd, { path, text });
  const asked = analysed
    ? invoke<BackendDiagnostic[] | null>(cmd, { path, id: analysed.id, generation: analysed.generation }).catch(sent)
    : sent();
  return asked.then((list) => list && pageDiagnostics(list, text));
}
export const extDiagnostics = (path: string, text: string, analysed?: AnalysedText) =>
  findings("ext_diagnostics", path, text, analysed);
export const styleDiags = (path: string, text: string, analysed?: AnalysedText) =>
  findings("style_diags", path, text, analysed);
export const lintConfig = () => invoke<unknown>("lint_config", {});
export const setLintConfig = (cfg: unknown) => invoke<null>("set_lint_config", { cfg });
export const fixLints = (path: string, text: string) => invoke<FixLintsResult | null>("fix_lints", { path, text });
export const formatDocument = (path: string, text: string) => invoke<FormatResult>("format_document", { path, text });
export const convert = (op: string, text: string) => invoke<string>("convert", { op, text });
export const listDir = (path: string) => invoke<DirEntry[]>("list_dir", { path });

export interface AssistRequest {
  id: number;
  kind: string;
  language: string;
  code: string;
  context: string;
  instruction: string;
  config: AssistConfig;
  onEvent: Channel<AssistEvent>;
}
export const assist = (r: AssistRequest) =>
  invoke<null>("assist", {
    id: r.id,
    kind: r.kind,
    language: r.language,
    code: r.code,
    context: r.context,
    instruction: r.instruction,
    config: r.config,
    onEvent: r.onEvent,
  });
export const assistCancel = (id: number) => invoke<null>("assist_cancel", { id });

// Dialogs (desktop only; callers check isDesktop).

export async function pickOpenFile(): Promise<string | null> {
  const r = await dialog.open({ multiple: false, directory: false });
  return typeof r === "string" ? r : null;
}

export async function pickFolder(): Promise<string | null> {
  const r = await dialog.open({ multiple: false, directory: true });
  return typeof r === "string" ? r : null;
}

export async function pickSavePath(name?: string): Promise<string | null> {
  const r = await dialog.save(name ? { defaultPath: name } : {});
  return typeof r === "string" ? r : null;
}

export const DISCARD = "Discard Changes";

/**
 * The unsaved-changes question: true exactly when the user chose to discard. With the shell
 * a failure to show the dialog rejects (callers decide); in a plain browser it is the
 * browser's confirmation box.
 */
export async function askDiscard(message: string): Promise<boolean> {
  if (!isDesktop()) return window.confirm(message);
  const answer = await dialog.message({
    message,
    title: "Unsaved changes",
    kind: "warning",
    buttons: [DISCARD, "Cancel"],
  });
  return answer === DISCARD;
}

export const OVERWRITE = "Overwrite";

/**
 * The changed-on-disk question before a save writes over a file another program changed: true
 * exactly when the user chose "Overwrite" (Cancel and a closed dialog give false). A failure to
 * show the dialog rejects.
 */
export async function askOverwrite(name: string): Promise<boolean> {
  const answer = await dialog.message({
    message: `“${name}” has changed on disk since it was opened. Overwrite it with your version?`,
    title: "Changed on disk",
    kind: "warning",
    buttons: [OVERWRITE, "Cancel"],
  });
  return answer === OVERWRITE;
}
