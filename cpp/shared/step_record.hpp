// The result record a Transformation keeps after it ran (a dict): the view
// framework writes it, the DataFrame manager reads and edits it.  Its keys,
// written once.
#pragma once

namespace step_record {

inline constexpr const char *RESULT_DF = "result_df";
inline constexpr const char *DESCRIPTION = "description";
inline constexpr const char *CODE = "code";
inline constexpr const char *TYPE = "type";
inline constexpr const char *OLD_DF_NAME = "old_df_name";
inline constexpr const char *NEW_DF_NAME = "new_df_name";
inline constexpr const char *PREVIEW_COLUMNS_SELECTION = "preview_columns_selection";

}  // namespace step_record
