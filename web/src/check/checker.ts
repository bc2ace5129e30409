// The TypeScript language service over one virtual file: its findings as the editor's
// diagnostics, and removal of unused imports. Runs wherever it is created (the checker worker,
// or a test), with the compiler and the library texts handed in.
import type * as TS from "typescript";
import type { Diagnostic, FixLintsResult } from "../lib/types";
import { utf16Column } from "../lib/units";
import { lineOfOffset, lineStarts } from "../editor/text";
import { VIRTUAL_FILE, type TsLanguageId } from "./language";

/** Most findings one check gives, as every producer of diagnostics does. */
export const MAX_FINDINGS = 200;

/** Findings about imported modules and JSX types that one file without its project cannot settle. */
export const SKIPPED_CODES: ReadonlySet<number> = new Set([2307, 2792, 2305, 2306, 7016, 7026, 2686, 2688, 6142]);

export interface TsChecker {
  diagnostics(language: TsLanguageId, text: string): Diagnostic[];
  fix(language: TsLanguageId, text: string): FixLintsResult;
}

/** Line and column (UTF-16 code units) of an offset, on the editor's "\n"-separated lines. */
function position(starts: readonly number[], offset: number): { line: number; character: number } {
  const line = lineOfOffset(starts, offset);
  return { line, character: offset - starts[line] };
}

export function createTsChecker(
  ts: typeof TS,
  libs: Readonly<Record<string, string>>,
  skipped: ReadonlySet<number> = SKIPPED_CODES,
): TsChecker {
  const file = { name: "/main.tsx", text: "", version: 0 };
  const options: TS.CompilerOptions = {
    allowJs: true,
    checkJs: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2020,
    lib: ["lib.es2020.d.ts", "lib.dom.d.ts", "lib.dom.iterable.d.ts"],
    jsx: ts.JsxEmit.Preserve,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    allowNonTsExtensions: true,
    skipLibCheck: true,
    strict: false,
    noImplicitAny: false,
  };
  const libText = (name: string): string | undefined => {
    const base = name.slice(name.lastIndexOf("/") + 1);
    return Object.hasOwn(libs, base) ? libs[base] : undefined;
  };
  const textOf = (name: string): string | undefined => (name === file.name ? file.text : libText(name));
  const host: TS.LanguageServiceHost = {
    getScriptFileNames: () => [file.name],
    getScriptVersion: (name) => (name === file.name ? String(file.version) : "1"),
    getScriptSnapshot: (name) => {
      const text = textOf(name);
      return text === undefined ? undefined : ts.ScriptSnapshot.fromString(text);
    },
    getCurrentDirectory: () => "/",
    getCompilationSettings: () => options,
    getDefaultLibFileName: () => "lib.es2020.full.d.ts",
    fileExists: (name) => textOf(name) !== undefined,
    readFile: (name) => textOf(name),
    readDirectory: () => [],
    getDirectories: () => [],
    directoryExists: () => true,
  };
  const service = ts.createLanguageService(host, ts.createDocumentRegistry());

  const setFile = (language: TsLanguageId, text: string) => {
    file.name = VIRTUAL_FILE[language];
    file.text = text;
    file.version += 1;
  };

  return {
    diagnostics(language, text) {
      setFile(language, text);
      const found = [...service.getSyntacticDiagnostics(file.name), ...service.getSemanticDiagnostics(file.name)];
      const source = service.getProgram()?.getSourceFile(file.name);
      const starts = lineStarts(text);
      const out: Diagnostic[] = [];
      for (const d of found) {
        if (out.length === MAX_FINDINGS) break;
        if (skipped.has(d.code) || d.start === undefined || !source) continue;
        const { line, character } = position(starts, d.start);
        const endOffset = Math.min(text.length, d.start + Math.max(1, d.length ?? 1));
        const end = position(starts, endOffset);
        const endCol = Math.max(character + 1, end.line === line ? end.character : character + 1);
        out.push({
          line,
          start_col: utf16Column(character),
          end_col: utf16Column(endCol),
          severity: d.category === ts.DiagnosticCategory.Warning ? "warning" : "error",
          message: ts.flattenDiagnosticMessageText(d.messageText, "\n"),
        });
      }
      return out;
    },

    fix(language, text) {
      setFile(language, text);
      const syntactic = service.getSyntacticDiagnostics(file.name);
      if (syntactic.length > 0) {
        const source = service.getProgram()?.getSourceFile(file.name);
        let first: number | null = null;
        if (source) {
          const starts = lineStarts(text);
          for (const d of syntactic) {
            if (d.start === undefined) continue;
            const { line } = position(starts, d.start);
            if (first === null || line < first) first = line;
          }
        }
        return { text, applied: 0, syntaxErrorLine: first };
      }
      const changes = service.organizeImports(
        { type: "file", fileName: file.name, mode: ts.OrganizeImportsMode.RemoveUnused },
        {},
        undefined,
      );
      let out = text;
      let applied = 0;
      for (const change of changes) {
        if (change.fileName !== file.name) continue;
        const edits = [...change.textChanges].sort((a, b) => b.span.start - a.span.start);
        for (const e of edits) {
          out = out.slice(0, e.span.start) + e.newText + out.slice(e.span.start + e.span.length);
          applied += 1;
        }
      }
      return out === text ? { text, applied: 0, syntaxErrorLine: null } : { text: out, applied, syntaxErrorLine: null };
    },
  };
}
