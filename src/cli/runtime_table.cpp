#include "cli/runtime_files.h"

namespace vevez {

// Which runtime file defines which functions. A program links a file when it
// calls one of its names; the order is the order objects are linked in.
// The drops of struct and nested arrays live with the other array functions.
const std::vector<RuntimeFile>& runtime_files() {
  static const std::vector<RuntimeFile> table{
    {"runtime/vesk_gen.c",
     {
        "__vesk_gen_alloc", "__vesk_gen_of", "__vesk_gen_free", "__vesk_gen_stale", "__vesk_gen_stack_counter"
     }},
    {"runtime/vesk_json.c",
     {
        "__vesk_json_parse", "__vesk_json_stringify", "__vesk_json_get", "__vesk_json_at", "__vesk_json_len",
        "__vesk_json_key_at", "__vesk_json_kind", "__vesk_json_text", "__vesk_json_number",
        "__vesk_json_truth", "__vesk_json_object", "__vesk_json_array", "__vesk_json_str", "__vesk_json_num",
        "__vesk_json_bool", "__vesk_json_set", "__vesk_json_push", "__vesk_json_free"
     }},
    {"runtime/vesk_bytes.c",
     {
        "__vesk_bytes_from_string", "__vesk_bytes_to_string", "__vesk_bytes_slice", "__vesk_bytes_concat",
        "__vesk_bytes_eq", "__vesk_bytes_to_hex", "__vesk_bytes_from_hex", "__vesk_bytes_to_base64",
        "__vesk_bytes_from_base64"
     }},
    {"runtime/vesk_strs.c",
     {
        "__vesk_strs_new", "__vesk_strs_push", "__vesk_strs_len", "__vesk_strs_get", "__vesk_strs_set",
        "__vesk_strs_free"
     }},
    {"runtime/vesk_closure.c",
     {
        "__vesk_closure_retain", "__vesk_closure_release", "__vesk_array_free_closures"
     }},
    {"runtime/vesk_ws.c",
     {
        "__vesk_ws_connect", "__vesk_ws_last_error", "__vesk_ws_send", "__vesk_ws_send_bytes",
        "__vesk_ws_recv", "__vesk_ws_recv_bytes", "__vesk_ws_kind", "__vesk_ws_pending", "__vesk_ws_is_open",
        "__vesk_ws_error", "__vesk_ws_watch", "__vesk_ws_close", "__vesk_ws_source"
     }},
    {"runtime/vesk_desk.c",
     {
        "__vesk_notify", "__vesk_notify_available", "__vesk_tray_show", "__vesk_tray_set_icon",
        "__vesk_tray_set_title", "__vesk_tray_menu_item", "__vesk_tray_menu_clear", "__vesk_tray_hide",
        "__vesk_tray_is_shown", "__vesk_tray_bus_name", "__vesk_tray_simulate", "__vesk_play_sound",
        "__vesk_sound_available"
     }},
    {"runtime/vesk_tw.c",
     {
        "__vesk_ui_tw_css", "__vesk_ui_tw_kind", "__vesk_ui_tw_pango", "__vesk_ui_define_color"
     }},
    {"runtime/vesk_any.c",
     {
        "__vesk_any_as_i64", "__vesk_any_as_f64", "__vesk_any_as_bool", "__vesk_any_as_str",
        "__vesk_any_as_bytes", "__vesk_any_kind", "__vesk_any_box_array", "__vesk_map_box",
        "__vesk_map_any_get", "__vesk_rule_check", "__vesk_any_as_str_or_null", "__vesk_any_from_str_or_null"
     }},
    {"runtime/vesk_crypto.c",
     {
        "__vesk_crypto_available", "__vesk_crypto_error", "__vesk_crypto_random", "__vesk_crypto_seal",
        "__vesk_crypto_open", "__vesk_crypto_pwhash", "__vesk_crypto_pwverify", "__vesk_crypto_sha256",
        "__vesk_crypto_hmac_sha256", "__vesk_crypto_equals"
     }},
    {"runtime/vesk_vdo.c",
     {
        "__vesk_vdo_connect", "__vesk_vdo_driver", "__vesk_vdo_error", "__vesk_vdo_close",
        "__vesk_vdo_execute", "__vesk_vdo_affected", "__vesk_vdo_last_id", "__vesk_vdo_result_rows",
        "__vesk_vdo_result_affected", "__vesk_vdo_result_last_id", "__vesk_vdo_result_columns",
        "__vesk_vdo_result_ncols", "__vesk_vdo_cell_tag", "__vesk_vdo_cell_i64", "__vesk_vdo_cell_f64",
        "__vesk_vdo_cell_str", "__vesk_vdo_cell_bytes", "__vesk_vdo_result_free", "__vesk_vdo_quote_ident"
     }},
    {"runtime/vesk_sqlite.c",
     {
        "__vesk_sqlite_open", "__vesk_sqlite_close", "__vesk_sqlite_error", "__vesk_sqlite_run",
        "__vesk_sqlite_exec", "__vesk_sqlite_query", "__vesk_sqlite_rows_count", "__vesk_sqlite_rows_ncols",
        "__vesk_sqlite_rows_columns", "__vesk_sqlite_rows_cells", "__vesk_sqlite_rows_free",
        "__vesk_sqlite_last_id", "__vesk_sqlite_changes", "__vesk_sqlite_prepare", "__vesk_sqlite_bind",
        "__vesk_sqlite_step", "__vesk_sqlite_col_count", "__vesk_sqlite_col_name", "__vesk_sqlite_col",
        "__vesk_sqlite_col_index", "__vesk_sqlite_stmt_close", "__vesk_sqlite_bind_i64",
        "__vesk_sqlite_bind_f64", "__vesk_sqlite_bind_blob", "__vesk_sqlite_bind_null",
        "__vesk_sqlite_col_type", "__vesk_sqlite_col_i64", "__vesk_sqlite_col_f64", "__vesk_sqlite_col_blob"
     }},
    {"runtime/vesk_http.c",
     {
        "__vesk_http_request", "__vesk_http_download", "__vesk_http_upload", "__vesk_http_status",
        "__vesk_http_body", "__vesk_http_headers", "__vesk_http_error", "__vesk_http_free",
        "__vesk_http_find_header", "__vesk_http_set_timeout", "__vesk_http_set_bearer", "__vesk_http_set_pin",
        "__vesk_http_set_user_agent"
     }},
    {"runtime/vesk_proc.c",
     {
        "__vesk_proc_run", "__vesk_proc_exec", "__vesk_proc_out", "__vesk_proc_err", "__vesk_proc_code",
        "__vesk_proc_ok", "__vesk_proc_free"
     }},
    {"runtime/vesk_utf8.c",
     {
        "__vesk_utf8_count", "__vesk_utf8_slice", "__vesk_utf8_at", "__vesk_utf8_valid", "__vesk_utf8_lower",
        "__vesk_utf8_upper"
     }},
    {"runtime/vesk_date.c",
     {
        "__vesk_date_parse_iso", "__vesk_date_iso", "__vesk_date_format", "__vesk_date_part",
        "__vesk_date_add", "__vesk_date_start_of_day", "__vesk_date_tz_offset"
     }},
    {"runtime/vesk_sys.c",
     {
        "__vesk_format", "__vesk_i_to_s", "__vesk_f_to_s", "__vesk_b_to_s", "__vesk_time_mono_ms",
        "__vesk_time_wall_ms", "__vesk_sleep_ms", "__vesk_set_args", "__vesk_arg_count", "__vesk_arg_at",
        "__vesk_env", "__vesk_exit", "__vesk_seed", "__vesk_seed_time", "__vesk_rand", "__vesk_rand_range",
        "__vesk_sort_i32", "__vesk_sort_i64", "__vesk_sort_f64", "__vesk_sort_str",
        "__vesk_sort_i8", "__vesk_sort_u8", "__vesk_sort_i16", "__vesk_sort_u16", "__vesk_sort_u32",
        "__vesk_sort_u64", "__vesk_sort_f32"
     }},
    {"runtime/vesk_test.c",
     {
        "__vesk_test_begin", "__vesk_test_end", "__vesk_test_report", "__vesk_assert", "__vesk_assert_eq_i",
        "__vesk_assert_ne_i", "__vesk_assert_eq_s"
     }},
    {"runtime/vesk_chan.c",
     {
        "__vesk_chan_new", "__vesk_chan_send", "__vesk_chan_recv", "__vesk_chan_len", "__vesk_chan_close",
        "__vesk_chan_free"
     }},
    {"runtime/vesk_thread.c",
     {
        "__vesk_thread_spawn", "__vesk_thread_join", "__vesk_thread_free", "__vesk_parallel_for"
     }},
    {"runtime/vesk_array.c",
     {
        "__vesk_array_push_ptr", "__vesk_array_push_raw", "__vesk_array_dup_data", "__vesk_array_dup_structs",
        "__vesk_array_dup_ptr", "__vesk_array_pop_ptr", "__vesk_array_new_ptr", "__vesk_array_free_ptr",
        "__vesk_array_free_data", "__vesk_bounds_fail", "__vesk_str_dup", "__vesk_str_split",
        "__vesk_array_free_structs", "__vesk_array_free_nested", "__vesk_array_free_nested_ptr",
        "__vesk_array_push_i32", "__vesk_array_pop_i32", "__vesk_array_push_i8", "__vesk_array_pop_i8",
        "__vesk_array_push_i16", "__vesk_array_pop_i16", "__vesk_array_push_i64", "__vesk_array_pop_i64",
        "__vesk_array_push_f32", "__vesk_array_pop_f32", "__vesk_array_push_f64", "__vesk_array_pop_f64",
        "__vesk_array_to_s"
     }},
    {"runtime/vesk_map.c",
     {
        "__vesk_map_ss_new", "__vesk_map_ss_set", "__vesk_map_ss_get", "__vesk_map_ss_has",
        "__vesk_map_ss_len", "__vesk_map_ss_delete", "__vesk_map_ss_keys", "__vesk_map_si_keys",
        "__vesk_map_ss_values", "__vesk_map_si_values", "__vesk_map_ss_free", "__vesk_map_si_new",
        "__vesk_map_si_set", "__vesk_map_si_get", "__vesk_map_si_has", "__vesk_map_si_len",
        "__vesk_map_si_delete", "__vesk_map_si_free", "__vesk_map_sp_new", "__vesk_map_sp_set",
        "__vesk_map_sp_get", "__vesk_map_sp_has", "__vesk_map_sp_len", "__vesk_map_sp_delete",
        "__vesk_map_sp_free", "__vesk_map_sp_keys", "__vesk_map_sp_values"
     }},
    {"runtime/vesk_result.c",
     {
        "__vesk_ok_i", "__vesk_ok_l", "__vesk_ok_d", "__vesk_ok_p", "__vesk_ok_s", "__vesk_err_s", "__vesk_is_ok",
        "__vesk_unwrap_i", "__vesk_unwrap_l", "__vesk_unwrap_d", "__vesk_unwrap_p", "__vesk_unwrap_s",
        "__vesk_unwrap_err", "__vesk_result_free"
     }},
    {"runtime/vesk_server.c",
     {
        "__vesk_server_listen", "__vesk_server_port", "__vesk_server_accept", "__vesk_server_method",
        "__vesk_server_path", "__vesk_server_query", "__vesk_server_body", "__vesk_server_peer",
        "__vesk_server_headers", "__vesk_server_header", "__vesk_server_respond", "__vesk_server_drop",
        "__vesk_server_close", "__vesk_server_url_decode"
     }},
    {"runtime/vesk_fs.c",
     {
        "__vesk_mkdir_p", "__vesk_is_dir", "__vesk_home_dir", "__vesk_user_dir", "__vesk_log_config",
        "__vesk_log_level", "__vesk_log_line", "__vesk_crash_log"
     }},
    {"runtime/vesk_io.c",
     {
        "__vesk_read_file", "__vesk_write_file", "__vesk_append_file", "__vesk_file_exists", "__vesk_input"
     }},
    {"runtime/vesk_enum.c",
     {
        "__vesk_enum_unit", "__vesk_enum_i", "__vesk_enum_s", "__vesk_enum_tag", "__vesk_enum_data_i",
        "__vesk_enum_data_s", "__vesk_enum_free"
     }},
    {"runtime/vesk_ui.c",
     {
        "__vesk_ui_create", "__vesk_ui_add_markup", "__vesk_ui_set_markup", "__vesk_ui_markup_escape",
        "__vesk_ui_link_uri", "__vesk_ui_add_listview", "__vesk_ui_listview_clear", "__vesk_ui_listview_add",
        "__vesk_ui_listview_count", "__vesk_ui_listview_selected", "__vesk_ui_listview_set_selected",
        "__vesk_ui_listview_selected_text", "__vesk_ui_scroll_edge", "__vesk_ui_watch_keys",
        "__vesk_ui_key_name", "__vesk_ui_watch_drop", "__vesk_ui_drop_files", "__vesk_ui_drop_text",
        "__vesk_ui_drop_is_files", "__vesk_ui_remember_window", "__vesk_ui_window_size",
        "__vesk_ui_set_window_size", "__vesk_ui_set_maximized", "__vesk_ui_is_maximized",
        "__vesk_ui_focus_window", "__vesk_ui_set_urgent", "__vesk_ui_is_urgent", "__vesk_ui_recolor",
        "__vesk_ui_window_open", "__vesk_ui_window_close", "__vesk_ui_window_set_title",
        "__vesk_ui_window_is_open", "__vesk_ui_set_enter_submits", "__vesk_ui_text_set_rows",
        "__vesk_ui_add_icon", "__vesk_ui_button_set_icon", "__vesk_ui_set_image_file",
        "__vesk_ui_set_image_bytes", "__vesk_ui_add_image_bytes", "__vesk_ui_image_set_round",
        "__vesk_ui_image_cache_path", "__vesk_ui_context_menu", "__vesk_ui_menu_choice", "__vesk_ui_set_title",
        "__vesk_ui_set_label", "__vesk_ui_set_count", "__vesk_ui_begin_row", "__vesk_ui_end_row",
        "__vesk_ui_add_separator", "__vesk_ui_add_button", "__vesk_ui_add_label", "__vesk_ui_add_entry",
        "__vesk_ui_set_widget_text", "__vesk_ui_get_entry", "__vesk_ui_add_checkbox", "__vesk_ui_get_checked",
        "__vesk_ui_set_checked", "__vesk_ui_add_list", "__vesk_ui_list_clear", "__vesk_ui_list_add",
        "__vesk_ui_list_selected", "__vesk_ui_list_selected_text", "__vesk_ui_add_combo",
        "__vesk_ui_combo_clear", "__vesk_ui_combo_add", "__vesk_ui_combo_selected",
        "__vesk_ui_combo_set_selected", "__vesk_ui_combo_selected_text", "__vesk_ui_add_text",
        "__vesk_ui_add_progress", "__vesk_ui_set_progress", "__vesk_ui_set_enabled", "__vesk_ui_menu_new",
        "__vesk_ui_menu_item", "__vesk_ui_menu_separator", "__vesk_ui_add_image", "__vesk_ui_begin_tabs",
        "__vesk_ui_add_tab", "__vesk_ui_end_tabs", "__vesk_ui_begin_grid", "__vesk_ui_end_grid",
        "__vesk_ui_set_focus", "__vesk_ui_set_default", "__vesk_ui_begin_scroll", "__vesk_ui_end_scroll",
        "__vesk_ui_set_theme", "__vesk_ui_set_font_size", "__vesk_ui_add_class", "__vesk_ui_remove_class",
        "__vesk_ui_load_css", "__vesk_ui_set_visible", "__vesk_ui_get_visible", "__vesk_ui_set_tooltip",
        "__vesk_ui_set_password", "__vesk_ui_radio_reset", "__vesk_ui_add_radio", "__vesk_ui_add_slider",
        "__vesk_ui_get_value", "__vesk_ui_set_value", "__vesk_ui_add_spin", "__vesk_ui_add_switch",
        "__vesk_ui_get_active", "__vesk_ui_set_active", "__vesk_ui_add_toggle", "__vesk_ui_add_link",
        "__vesk_ui_begin_frame", "__vesk_ui_end_frame", "__vesk_ui_begin_expander", "__vesk_ui_end_expander",
        "__vesk_ui_begin_paned", "__vesk_ui_end_paned", "__vesk_ui_add_spinner", "__vesk_ui_spinner_start",
        "__vesk_ui_spinner_stop", "__vesk_ui_add_level", "__vesk_ui_add_calendar", "__vesk_ui_calendar_date",
        "__vesk_ui_add_color_button", "__vesk_ui_get_color", "__vesk_ui_add_font_button", "__vesk_ui_get_font",
        "__vesk_ui_add_search", "__vesk_ui_add_statusbar", "__vesk_ui_statusbar_push", "__vesk_ui_add_infobar",
        "__vesk_ui_file_open", "__vesk_ui_file_save", "__vesk_ui_folder_open", "__vesk_ui_choose_color",
        "__vesk_ui_choose_font", "__vesk_ui_about", "__vesk_ui_clipboard_set", "__vesk_ui_clipboard_get",
        "__vesk_ui_tabs_page", "__vesk_ui_tabs_set_page", "__vesk_ui_list_set_selected", "__vesk_ui_add_tree",
        "__vesk_ui_tree_set_column", "__vesk_ui_tree_clear", "__vesk_ui_tree_add_row",
        "__vesk_ui_tree_selected", "__vesk_ui_tree_selected_path", "__vesk_ui_tree_selected_cell",
        "__vesk_ui_tree_add_child", "__vesk_ui_tree_expand_all", "__vesk_ui_tree_collapse_all",
        "__vesk_ui_add_iconview", "__vesk_ui_iconview_clear", "__vesk_ui_iconview_add",
        "__vesk_ui_iconview_selected", "__vesk_ui_iconview_selected_text", "__vesk_ui_begin_popover",
        "__vesk_ui_end_popover", "__vesk_ui_popover_popup", "__vesk_ui_popover_popdown",
        "__vesk_ui_use_headerbar", "__vesk_ui_header_button", "__vesk_ui_menu_item_accel",
        "__vesk_ui_set_accel", "__vesk_ui_message", "__vesk_ui_poll", "__vesk_ui_poll_ms",
        "__vesk_ui_poll_detail", "__vesk_ui_api_version", "__vesk_ui_widget_count", "__vesk_ui_widget_kind",
        "__vesk_ui_set_name", "__vesk_ui_get_name", "__vesk_ui_find_name", "__vesk_ui_agent_tree",
        "__vesk_ui_destroy", "__vesk_i32_to_str"
     }},
  };
  return table;
}

}  // namespace vevez
