// The lint settings as the Lint Settings panel edits them: the form filled from the stored
// value, and the value built back from the form.

export interface RuleGroup {
  code: string;
  title: string;
  description: string;
}

export const PYTHON_RULE_GROUPS: readonly RuleGroup[] = [
  { code: "E1", title: "Indentation", description: "tabs/spaces mixups, misaligned continuation lines" },
  { code: "E2", title: "Whitespace", description: "extra spaces after keywords, around operators, in calls" },
  { code: "E3", title: "Blank lines", description: "missing or surplus blank lines between defs" },
  { code: "E7", title: "Statements", description: "== None instead of is None, multiple statements on a line" },
  { code: "W", title: "Trailing whitespace", description: "spaces at line ends, blank lines with whitespace" },
];

export const STYLE_LANGUAGES: readonly string[] = [
  "TypeScript",
  "TypeScript React",
  "JavaScript",
  "JavaScript React",
  "CSS",
  "SCSS",
  "Rust",
  "Go",
  "JSON",
  "TOML",
  "Markdown",
];

export const LINE_LENGTH_MIN = 40;
export const LINE_LENGTH_MAX = 500;
export const LINE_LENGTH_DEFAULT = 88;

/** The "lint" member as the panel writes it, keys in this order. */
export interface LintValue {
  lineLength: number | null;
  disabled: string[];
  styleOffLangs: string[];
}

/** What the panel's controls hold. */
export interface LintForm {
  /** Group codes unticked, in the order they were unticked (those of the stored value first). */
  uncheckedGroups: string[];
  ignoredRules: string;
  longLines: boolean;
  /** The number field's text. */
  lineLength: string;
  styleOff: string[];
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

/** The form for a stored value; anything that is not an object counts as an empty one. */
export function formFromValue(value: unknown): LintForm {
  const v =
    value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const disabled = strings(v.disabled);
  const groupCodes = new Set(PYTHON_RULE_GROUPS.map((g) => g.code));
  const uncheckedGroups: string[] = [];
  const others: string[] = [];
  for (const code of disabled) {
    if (!groupCodes.has(code)) others.push(code);
    else if (!uncheckedGroups.includes(code)) uncheckedGroups.push(code);
  }
  const n = v.lineLength;
  const longLines = typeof n === "number" && Number.isFinite(n);
  return {
    uncheckedGroups,
    ignoredRules: others.join(", "),
    longLines,
    lineLength: String(longLines ? n : LINE_LENGTH_DEFAULT),
    styleOff: strings(v.styleOffLangs),
  };
}

/** A group box ticked or unticked: an unticked code goes to the end of the list. */
export function toggleGroup(form: LintForm, code: string, checked: boolean): LintForm {
  const rest = form.uncheckedGroups.filter((c) => c !== code);
  return { ...form, uncheckedGroups: checked ? rest : [...rest, code] };
}

/** The field's number rounded and held within the bounds; a field that holds no number gives the default. */
export function clampLineLength(text: string): number {
  const n = text.trim() === "" ? NaN : Number(text);
  if (!Number.isFinite(n)) return LINE_LENGTH_DEFAULT;
  return Math.min(LINE_LENGTH_MAX, Math.max(LINE_LENGTH_MIN, Math.round(n)));
}

/** The value the panel saves. */
export function valueFromForm(form: LintForm): LintValue {
  const typed = form.ignoredRules
    .split(",")
    .map((s) => s.trim())
    .filter((s) => s !== "");
  return {
    lineLength: form.longLines ? clampLineLength(form.lineLength) : null,
    disabled: [...form.uncheckedGroups, ...typed],
    styleOffLangs: STYLE_LANGUAGES.filter((l) => form.styleOff.includes(l)),
  };
}
