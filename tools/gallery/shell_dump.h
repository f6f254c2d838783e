#pragma once
// The gallery's dump lines of the window manager's own parts: the top panel
// (start button, open menu, task buttons), the built-in tool windows and the
// controls inside them that a player-style test drives. Window pixels, origin
// top-left, like the rest of the dump:
//   panel start x= y= w= h= open=<0|1>
//   panel menu.<item id> x= y= w= h=          (while the menu is open)
//   panel task.<window id> x= y= w= h=
//   window tool.<id> x= y= w= h= visible=<0|1> focused=<0|1>
//   widget console.<name> x= y= w= h= [focused=]    command, search, save, ...
//   console view lines=<visible> total=<log entries> history=<commands>
//   widget keys.<name> x= y= w= h=             filter, save, cancel, ...
//   widget keys.<action id>.<primary|secondary> x= y= w= h=   visible cells
//   keys state capturing=<0|1> dirty=<0|1> conflict=<0|1> rows=<actions listed> scroll=<first row shown>

#include <string>

class Ostrel;

std::string GalleryShellDump(const Ostrel& ostrel);
