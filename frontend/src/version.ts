/**
 * The widget module name and version that the kernel side names in
 * `_model_module` / `_model_module_version` (and the view counterparts).
 *
 * The version is the one of package.json, which must stay equal to
 * `morvantis.__widgets_version__` (tests/test_versions.py checks both).
 */

// The bundler resolves this file into the extension at build time; lib/ sits
// beside package.json, so the path is the same from src/ and from lib/.
declare function require(path: string): { name: string; version: string };
const data = require('../package.json');

export const MODULE_NAME = 'morvantis';
export const MODULE_VERSION: string = data.version;
