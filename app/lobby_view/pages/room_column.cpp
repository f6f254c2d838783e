// The room page's right column: the battle's map, whether engine, game and
// map are here, running downloads, missing content with its buttons, the
// battle options, the vote buttons and the room buttons.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/room_column.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_map_box.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "framework/core/utf8_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/battle_options.h"
#include "lobby/session/field_bounds.h"

namespace draw = palvestrine::view_draw;

namespace {

// At most `maxBytes` bytes of the text, never half a character.
std::string Cut(const std::string& text, size_t bytes) { return std::string(palvestrine::CutField(text, bytes)); }

struct OptionRow {
  const char* label;
  std::vector<const char*> keys;
  // Shown when no key is set ("" shows "(unknown)"); null: the row is left
  // out (Water Level).
  const char* fallback;
};

const std::vector<OptionRow>& OptionRows() {
  static const std::vector<OptionRow> rows = {
      {"Size", {"game/mapoptions/size", "game/modoptions/size", "game/size"}, ""},
      {"Windspeed",
       {"game/mapoptions/windspeed", "game/mapoptions/wind", "game/modoptions/windspeed", "game/modoptions/wind",
        "game/windspeed", "game/wind"},
       ""},
      {"Metal Extraction",
       {"game/mapoptions/metalextraction", "game/mapoptions/metalextractor", "game/modoptions/metalextraction",
        "game/modoptions/metalextractor", "game/metalextraction"},
       ""},
      {"Gravity", {"game/mapoptions/gravity", "game/modoptions/gravity", "game/gravity"}, ""},
      {"Water Level",
       {"game/mapoptions/waterlevel", "game/mapoptions/water_level", "game/modoptions/waterlevel",
        "game/options/waterlevel", "game/waterlevel"},
       nullptr},
      {"Max Units",
       {"game/modoptions/maxunits", "game/mapoptions/maxunits", "game/maxunits", "game/options/maxunits"},
       ""},
      {"Start Energy",
       {"game/modoptions/startenergy", "game/mapoptions/startenergy", "game/startenergy", "game/options/startenergy"},
       ""},
      {"Start Metal",
       {"game/modoptions/startmetal", "game/mapoptions/startmetal", "game/startmetal", "game/options/startmetal"},
       ""},
      {"Final Boss Spawn",
       {"game/modoptions/mo_final_boss_spawn_minutes", "game/options/mo_final_boss_spawn_minutes",
        "game/mo_final_boss_spawn_minutes", "game/modoptions/finalbossspawn", "game/modoptions/finalbossspawnminutes",
        "game/modoptions/final_boss_spawn", "game/modoptions/final_boss_spawn_minutes", "game/modoptions/finalboss",
        "game/mapoptions/finalbossspawn", "game/finalbossspawn", "game/options/finalbossspawn"},
       ""},
  };
  return rows;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

namespace palvestrine {

std::vector<BattleOptionRow> BattleOptionRows(const BattleInfo& battle, bool previewHasWater) {
  std::vector<BattleOptionRow> rows;
  // Keyed once: a battle may carry hundreds of tags, and this runs every frame.
  const KeyedBattleOptions options = KeyBattleOptions(battle);
  for (const OptionRow& option : OptionRows()) {
    std::string value = FindBattleOption(options, option.keys);
    if (value.empty() && !option.fallback) {
      if (!previewHasWater) continue;
      value = "0";
    }
    if (value.empty()) value = option.fallback;
    rows.push_back({option.label, std::move(value)});
  }
  return rows;
}

}  // namespace palvestrine
namespace palvestrine {

double RoomPage::DrawColumnDownloads(double r0, double right, double y) {
  const auto& pal = palvestrine::Palette();
  // Downloads.
  const palvestrine::ContentProgress& progress = client_.contentDownloads.Progress();
  const struct {
    const char* caption;
    int percent;
    bool failed;
  } bars[] = {{"Downloading engine", progress.enginePercent, progress.engineFailed},
              {"Downloading mod", progress.gamePercent, progress.gameFailed},
              {"Downloading map", progress.mapPercent, progress.mapFailed}};
  bool anyBar = false;
  for (const auto& [caption, percent, failed] : bars) {
    if (percent < 0) continue;
    // A failed download shows a full red bar until it starts again.
    controls_.DrawDownloadTrack(r0, y, right, y - 0.026, failed ? 100 : percent);
    controls_.DrawText(caption, r0 + 0.006, y - 0.018, 12, pal.highlight);
    controls_.DrawText(failed ? std::string("failed") : std::to_string(std::min(percent, 100)) + "%", right - 0.06,
                       y - 0.018, 12, pal.highlight);
    y -= 0.054;
    anyBar = true;
  }
  if (anyBar) y -= 0.008;
  return y;
}

double RoomPage::DrawMissingContent(const palvestrine::BattleInfo& battle, double c, double r0, double right, double y,
                                    double bottom) {
  const auto& pal = palvestrine::Palette();
  // Missing content.
  if (!battle.missingContent.empty()) {
    controls_.DrawText("Missing content", r0, y, 13, pal.text);
    y -= std::max(0.032, controls_.LineStep(13));
    for (size_t i = 0; i < battle.missingContent.size(); ++i) {
      if (i > 0 && y < bottom + 0.274) break;
      const std::string& entry = battle.missingContent[i];
      std::vector<palvestrine::RowButton> buttons;
      if (StartsWith(entry, "engine:")) {
        buttons = {{"Download engine", r0 + 0.52 * c, right, controls_.Actions().downloadEngine}};
      } else if (StartsWith(entry, "map:")) {
        buttons = {{"Download map", r0 + 0.52 * c, r0 + 0.76 * c, controls_.Actions().downloadMap},
                   {"Find", r0 + 0.78 * c, right, controls_.Actions().findMap}};
      } else if (StartsWith(entry, "game/mod:")) {
        buttons = {{"Sync game", r0 + 0.52 * c, right, controls_.Actions().sync}};
      }
      // The buttons stand beside their entry while their captions fit
      // there, else on a row of their own below it, across the column.
      double needed = 0.02 * static_cast<double>(buttons.size());
      for (const palvestrine::RowButton& button : buttons) needed += controls_.ButtonWidth(button.caption);
      // The entry itself keeps more than its kind ("game/mod:") beside them.
      const std::string shown = Cut(entry, 36);
      const bool beside = needed <= right - (r0 + 0.52 * c) && controls_.TextWidth(shown, 12) <= 0.52 * c - 0.016;
      controls_.DrawFittedText(shown, r0 + 0.006, y, 12, pal.alert, beside ? 0.52 * c - 0.016 : right - r0 - 0.012);
      if (!beside && !buttons.empty()) {
        // Their top a little below the entry's text.
        y -= controls_.TextHalfHeight(12) + controls_.TextHalfHeight(14) + 0.02;
        const double shift = buttons.front().left - r0;
        for (size_t b = 0; b < buttons.size(); ++b) {
          buttons[b].left -= shift;
          // The last keeps the column's right edge.
          if (b + 1 < buttons.size()) buttons[b].right -= shift;
        }
      }
      if (!buttons.empty()) controls_.AddButtonRow(buttons, y + 0.02, y - 0.008, 0.02 * c, right);
      y -= std::max(0.048, controls_.LineStep(12));
    }
    y -= 0.012;
  }
  return y;
}

void RoomPage::DrawColumn(const palvestrine::BattleInfo& battle, double c, double top, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  const double r0 = right - c;

  // Divider.
  draw::Line(r0 - 0.007, top, r0 - 0.007, bottom + 0.022, pal.accent, 1.0);

  // Map area.
  const double mapTop = top - 0.006;
  const double mapBottom = mapTop - std::max(0.5 * (top - bottom), 0.24);
  draw::FillRect(r0, mapTop, right, mapBottom, pal.room.mapBoxFill);
  mapBox_.Draw(battle, r0, mapTop, right, mapBottom, r0, right);

  // Content lines.
  // The values start after the widest label.
  const double valueX = r0 + std::max({0.2 * c, controls_.TextWidth("Engine", 13) + 0.012,
                                       controls_.TextWidth("Mod", 13) + 0.012, controls_.TextWidth("Map", 13) + 0.012});
  const size_t maxValue = static_cast<size_t>(std::clamp((right - valueX) / 0.0105, 18.0, 58.0));
  struct ContentLine {
    const char* label;
    const std::string& value;
    bool local;
  };
  const ContentLine lines[] = {{"Engine", battle.engineVersion, battle.engineLocal},
                               {"Mod", battle.gameName, battle.gameLocal},
                               {"Map", battle.mapName, battle.mapLocal}};
  double y = mapBottom - 0.036;
  const double contentStep = std::max(0.032, controls_.LineStep(13));
  for (const ContentLine& line : lines) {
    controls_.DrawCaption(line.label, r0, y, 13, pal.highlight, valueX - r0 - 0.006);
    if (line.value.empty())
      controls_.DrawCaption("(unknown)", valueX, y, 13, pal.alert, right - valueX);
    else
      controls_.DrawFittedText(Cut(line.value, maxValue), valueX, y, 13, line.local ? pal.brightText : pal.alert,
                               right - valueX);
    y -= contentStep;
  }

  // Downloads, a full line step below the last content line.
  y = DrawColumnDownloads(r0, right, std::min(mapBottom - 0.136, y));
  y = DrawMissingContent(battle, c, r0, right, y, bottom);

  // Room buttons: on one row beside the choice where the column holds
  // their captions whole, else under the choice on a row of their own; the
  // options and the vote rise with them.
  const double choiceLeft = std::min(right - 0.22, right - 2 * controls_.ChoiceSegmentWidth({"Player", "Spec"}));
  const std::vector<palvestrine::RowButton> buttons = {{"Re-sync", r0, r0 + 0.095, controls_.Actions().sync},
                                                       {controls_.Actions().leave, r0 + 0.105, r0 + 0.185},
                                                       {controls_.Actions().start, r0 + 0.195, r0 + 0.275}};
  double needed = 0.01 * static_cast<double>(buttons.size());
  for (const palvestrine::RowButton& button : buttons) needed += controls_.ButtonWidth(button.caption);
  const bool oneRow = r0 + needed <= choiceLeft;
  const double lift = oneRow ? 0.0 : 0.054;

  // Options: the Water Level row only with a value, "0" for a previewed map
  // that has water.
  const palvestrine::MapViewer& viewer = mapBox_.State().map.Viewer();
  const bool previewHasWater = viewer.IsLoaded() && viewer.map.water;
  // The rows stop above the vote and room buttons.
  int row = 0;
  const double optionStep = std::max(0.032, controls_.LineStep(12));
  const std::vector<palvestrine::BattleOptionRow> options = palvestrine::BattleOptionRows(battle, previewHasWater);
  // The values start after the widest label, keeping at least a third of
  // the column.
  double labels = 0.5 * c - 0.008;
  for (const palvestrine::BattleOptionRow& option : options)
    labels = std::max(labels, controls_.TextWidth(option.label, 12) + 0.002);
  labels = std::min(labels, 0.66 * c - 0.008);
  const double optionX = r0 + labels + 0.008;
  for (const palvestrine::BattleOptionRow& option : options) {
    double rowY = (y - 0.03) - optionStep * row;
    if (rowY - 0.5 * optionStep < bottom + 0.13 + lift) break;
    controls_.DrawCaption(option.label, r0, rowY, 12, pal.highlight, labels);
    const std::string value = option.value.empty() ? "(unknown)" : Cut(option.value, 24);
    double valueAt = optionX;
    // A value that has no room after the labels goes on a line of its own
    // below its label.
    if (optionX + controls_.TextWidth(value, 12) > right) {
      rowY -= optionStep;
      ++row;
      valueAt = r0 + 0.02;
      if (rowY - 0.5 * optionStep < bottom + 0.13 + lift) break;
    }
    if (option.value.empty())
      controls_.DrawCaption(value, valueAt, rowY, 12, pal.text, right - valueAt);
    else
      controls_.DrawFittedText(value, valueAt, rowY, 12, pal.brightText, right - valueAt);
    ++row;
  }

  // Vote, while the autohost asks.
  const Action& yes = controls_.Actions().voteYes;
  const Action& no = controls_.Actions().voteNo;
  if (yes.Enabled()) {
    controls_.AddButton(yes.Label(), r0, bottom + 0.126 + lift, r0 + 0.48 * c, bottom + 0.086 + lift, yes, 0);
    controls_.AddButton(no.Label(), r0 + 0.52 * c, bottom + 0.126 + lift, right, bottom + 0.086 + lift, no, 0);
  }

  const double top2 = bottom + 0.074;
  const double bottom2 = bottom + 0.03;
  const int spectator = client_.room.LocalSpectator() ? 1 : 0;
  if (oneRow) {
    const double choiceRoom = controls_.ChoiceCaptionRoom(right - choiceLeft, 2);
    const int pixels = controls_.AddButtonRow(buttons, top2, bottom2, 0.01, choiceLeft - 0.01,
                                              {{"Player", choiceRoom}, {"Spec", choiceRoom}});
    controls_.AddChoice({"Player", "Spec"}, spectator, choiceLeft, top2, right, bottom2, controls_.Actions().playOrSpec,
                        pixels);
  } else {
    controls_.AddButtonRow(buttons, top2, bottom2, 0.01, right);
    controls_.AddChoice({"Player", "Spec"}, spectator, choiceLeft, top2 + lift, right, bottom2 + lift,
                        controls_.Actions().playOrSpec);
  }
}

}  // namespace palvestrine
