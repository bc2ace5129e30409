// The two units a column of a line is counted in: the back end counts characters (Unicode code
// points), the page counts UTF-16 code units. Each is a type of its own (units.ts converts).

declare const unit: unique symbol;

/** A column in characters (Unicode code points) of a line: the back end's unit. */
export type CharColumn = number & { readonly [unit]: "char" };
/** A column or offset in UTF-16 code units: the page's unit. */
export type Utf16Column = number & { readonly [unit]: "utf16" };

export const charColumn = (n: number): CharColumn => n as CharColumn;
export const utf16Column = (n: number): Utf16Column => n as Utf16Column;
