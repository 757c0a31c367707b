// Lint for the pages (type-aware) and the Node scripts around them. Formatting is
// Prettier's job alone; nothing here has an opinion on layout.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const TS = ["**/*.ts", "**/*.tsx"];

// Relative imports that leave a folder `depth` levels below it, whatever they name.
const leaving = (depth, allowed) => `^(\\.\\./){${depth}}(?!${allowed}(/|$))`;

// The folder map's layering, as import restrictions. Folders are at most three levels deep.
const layers = [
  // Shared modules serve both pages and know neither.
  ...[1, 2, 3].map((depth) => ({
    files: [`pages/shared/${"*/".repeat(depth - 1)}*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: leaving(depth, "shared"),
              message: "pages/shared imports nothing from companion/ or settings/.",
            },
          ],
        },
      ],
    },
  })),
  // The engine is plain logic stepped by the controller; it draws nothing.
  {
    files: ["pages/companion/engine/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          paths: ["react", "react-dom", "react-dom/client"].map((name) => ({
            name,
            message: "companion/engine imports no React.",
          })),
          patterns: [
            { group: ["react/*", "react-dom/*"], message: "companion/engine imports no React." },
            {
              regex: "^\\.\\./(view|controller)(/|$)",
              message: "companion/engine imports nothing from view/ or controller/.",
            },
          ],
        },
      ],
    },
  },
];

// Only the bridge knows the native channel.
const nativeChannel = {
  files: TS,
  ignores: ["pages/shared/bridge.ts"],
  rules: {
    "no-restricted-properties": [
      "error",
      {
        object: "window",
        property: "webkit",
        message: "Only pages/shared/bridge.ts talks to the core.",
      },
      {
        object: "globalThis",
        property: "webkit",
        message: "Only pages/shared/bridge.ts talks to the core.",
      },
    ],
    "no-restricted-syntax": [
      "error",
      {
        selector: "MemberExpression[property.name='messageHandlers']",
        message: "Only pages/shared/bridge.ts talks to the core.",
      },
    ],
  },
};

// Test kits live in testing/ folders; production code never reaches them, so the
// bundler never pulls them in.
const testKits = {
  files: ["pages/**/*.{ts,tsx}"],
  ignores: ["pages/**/*.test.{ts,tsx}", "pages/**/testing/**"],
  rules: {
    "no-restricted-imports": [
      "error",
      { patterns: [{ regex: "(^|/)testing(/|$)", message: "Test kits are for tests only." }] },
    ],
  },
};

export default tseslint.config(
  { ignores: ["build/**", "node_modules/**", "assets/**", "docs/**"] },
  js.configs.recommended,
  {
    files: TS,
    extends: [tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // Names starting with an underscore are deliberately unused (tuple holes, interface shapes).
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_" },
      ],
      // Fakes and adapters implement promise-returning interfaces; `async` says so plainly.
      "@typescript-eslint/require-await": "off",
      // React handlers may return the settings store's promise; a rejection still reaches
      // the page's unhandled-rejection log.
      "@typescript-eslint/no-misused-promises": [
        "error",
        { checksVoidReturn: { attributes: false } },
      ],
    },
  },
  {
    // Tests read JSON back from the database and the core and let expect() check its shape.
    files: ["pages/**/*.test.{ts,tsx}"],
    rules: {
      "@typescript-eslint/no-unsafe-assignment": "off",
      "@typescript-eslint/no-unsafe-member-access": "off",
      "@typescript-eslint/no-unsafe-argument": "off",
      "@typescript-eslint/no-unsafe-return": "off",
    },
  },
  {
    // The command channel rejects with the core's one plain string; the bridge passes it on
    // as it is and the tests' fakes of the channel do the same.
    files: ["pages/shared/bridge.ts", "pages/**/*.test.{ts,tsx}", "pages/**/testing/**"],
    rules: {
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
    },
  },
  {
    // The script host's globals are declared apart from the pages' tsconfig (they clash with
    // the DOM's); tsconfig.companion.json checks them, so lint reads them without types.
    files: ["pages/companion/script/host-globals.d.ts"],
    extends: [tseslint.configs.disableTypeChecked],
    languageOptions: { parserOptions: { projectService: false } },
  },
  {
    files: ["**/*.mjs", "**/*.js"],
    languageOptions: { globals: { ...globals.node } },
  },
  testKits,
  ...layers,
  nativeChannel,
);
