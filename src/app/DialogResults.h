// The answers of the program's modal questions, read by their callers after
// the question has closed. The main window exposes them under its own names
// (m_ChoicePressed, m_MyYesWindowResponse); they live here so the dialogs do
// not depend on the main window.
#pragma once

namespace DialogResults {

// The unsaved-changes question: 0 "Yes" (leave), 1 "Cancel" (stay; also the
// close box and Escape, so dismissing the question never discards edits).
extern int m_ChoicePressed;

// The Yes/Cancel question window: true only after "Yes".
extern bool m_MyYesWindowResponse;

} // namespace DialogResults
