/** What a panel works on: "selection · {n} chars" (n in UTF-16 code units) or "document". */
export const scopeLabel = (selection: string): string =>
  selection !== "" ? `selection · ${selection.length} chars` : "document";
