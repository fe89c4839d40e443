#pragma once

namespace vantrel {

// What the kit's code editor and a plug-in tell each other, on NotificationCenter::defaultCenter()
// and on the main thread (the receivers show modal alerts):
// - save requested: the editor asks for its shader to be saved as a library entry. User info:
//   kQVCodeEditorSaveNameKey (std::string, the name the user typed) and kQVCodeEditorSaveSectionsKey
//   (std::vector<QVCodeTab>, the editor's sections in its order, "Image" first);
// - reload: the plug-in replaced the code; an open editor shows the sections of
//   kQVCodeEditorSaveSectionsKey (std::vector<QVCodeTab>) in place of its own.
inline constexpr const char* kQVCodeEditorSaveRequestedNotification = "QVCodeEditorSaveRequestedNotification";
inline constexpr const char* kQVCodeEditorReloadNotification = "QVCodeEditorReloadNotification";
inline constexpr const char* kQVCodeEditorSaveNameKey = "QVCodeEditorSaveNameKey";
inline constexpr const char* kQVCodeEditorSaveSectionsKey = "QVCodeEditorSaveSectionsKey";

}  // namespace vantrel
