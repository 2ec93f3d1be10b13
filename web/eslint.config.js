// The page's scripts linted: JavaScript's recommended rules, ES modules in a browser (the worklet
// in an audio worklet's scope, the patch reader in a worker's), and node for the build's and the
// tests' own scripts.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['page/**/*.js'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
    rules: {
      'no-unused-vars': ['error', { args: 'none' }],
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'prefer-const': 'error',
      'no-var': 'error',
    },
  },
  {
    files: ['page/worklet.js'],
    languageOptions: { globals: globals.audioWorklet },
  },
  {
    files: ['page/patch-worker.js'],
    languageOptions: { globals: globals.worker },
  },
  {
    files: ['*.mjs', '*.js', 'tests/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
];
