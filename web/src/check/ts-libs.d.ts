// The compiler's standard library declaration files, embedded at build time (plugins/ts-libs.ts):
// file name to text.
declare module "virtual:ts-libs" {
  const libs: Record<string, string>;
  export default libs;
}
