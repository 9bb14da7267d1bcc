/**
 * The widget module name and version that the kernel side names in
 * `_model_module` / `_model_module_version` (and the view counterparts).
 *
 * The version must stay equal to `morvantis.__widgets_version__`.
 */
export const MODULE_NAME = 'morvantis';
export const MODULE_VERSION = '0.1.0';
