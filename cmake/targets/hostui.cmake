# The host's main window, its panels and the virtual keyboard dialog.
velmora_library(hostui
    SOURCES
        src/views/main_window.h src/views/main_window.cpp
        src/views/widgets/action_labels.h src/views/widgets/action_labels.cpp
        src/views/widgets/action_parameters_editor.h src/views/widgets/action_parameters_editor.cpp
        src/views/widgets/button_editor_panel.h src/views/widgets/button_editor_panel.cpp
        src/views/widgets/connection_bar.h src/views/widgets/connection_bar.cpp
        src/views/widgets/elided_label.h src/views/widgets/elided_label.cpp
        src/views/widgets/flash_progress_dialog.h src/views/widgets/flash_progress_dialog.cpp
        src/views/widgets/grid_button_widget.h src/views/widgets/grid_button_widget.cpp
        src/views/widgets/grid_panel.h src/views/widgets/grid_panel.cpp
        src/views/widgets/grid_panel_signals.h src/views/widgets/grid_panel_signals.cpp
        src/views/widgets/icon_library.h src/views/widgets/icon_library.cpp
        src/views/widgets/key_names.h src/views/widgets/key_names.cpp
        src/views/widgets/macro_feedback_widget.h src/views/widgets/macro_feedback_widget.cpp
        src/views/widgets/macro_recording_session.h src/views/widgets/macro_recording_session.cpp
        src/views/widgets/macro_steps_editor.h src/views/widgets/macro_steps_editor.cpp
        src/views/widgets/mini_grid_widget.h src/views/widgets/mini_grid_widget.cpp
        src/views/widgets/onboard_profile_editor_dialog.h
        src/views/widgets/onboard_profile_editor_dialog.cpp
        src/views/widgets/profile_bar.h src/views/widgets/profile_bar.cpp
        src/views/widgets/prompts.h src/views/widgets/prompts.cpp
        src/views/widgets/slot_guard.h
        src/views/widgets/space_selector.h src/views/widgets/space_selector.cpp
        src/views/widgets/vertical_scroll_area.h src/views/widgets/vertical_scroll_area.cpp
        src/views/widgets/virtual_keyboard_dialog.h src/views/widgets/virtual_keyboard_dialog.cpp
        src/views/widgets/window_style.h src/views/widgets/window_style.cpp
        src/views/widgets/wrapped_label.h src/views/widgets/wrapped_label.cpp
        src/views/resources/icons.qrc
    PUBLIC hostmodels hostcore Qt6::Widgets
    PRIVATE lantern)
