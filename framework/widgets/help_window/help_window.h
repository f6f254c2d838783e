#pragma once
// The help window's content (window 9001): the framework's keyboard and mouse
// shortcuts in two read-only panes side by side, the description pane
// scrolled by a bar and followed by the shortcut pane.

class GLWindow;

// The two pane texts.
const char* HelpShortcutText();
const char* HelpDescriptionText();

// `fresh`: adds the splitter, the panes and the scroll bar to a new help
// window; otherwise sets both panes back to their texts' first lines and the
// bar to the top (when the children are still the expected ones).
void FillHelpWindow(GLWindow& help, bool fresh);
