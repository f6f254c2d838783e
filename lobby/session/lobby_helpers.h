#pragma once
// The small rules every lobby subsystem shares, one header each; this one
// includes them all.

#include "framework/core/ascii_text.h"
#include "lobby/session/battle_options.h"
#include "lobby/session/name_keys.h"
#include "lobby/session/script_password.h"
#include "lobby/session/windows_conventions.h"
