// typescript-eslint's recommended configuration (with ESLint's own recommended rules).
import eslint from "@eslint/js";
import tseslint from "typescript-eslint";

export default tseslint.config(eslint.configs.recommended, tseslint.configs.recommended);
