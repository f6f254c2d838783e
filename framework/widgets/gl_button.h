#pragma once
// The push button: a filled, framed rect with an optional image, an optional
// bevel and a caption sized to fit, calling lists of callbacks on pointer and
// key events; and the toggle button built on it, with a checked state, its
// own palette, a check box and a saved "checked" key.

#include <SDL2/SDL_opengl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_child_window.h"

// Where a button's caption goes: its size, lines, the centre of the first
// line, the step down to the next, and the anchor (left edge or centre).
struct ButtonCaptionLayout {
  int size = 0;
  std::vector<std::string> lines;
  double firstY = 0.0;
  double step = 0.0;
  double x = 0.0;
  bool leftAligned = false;
};

class GLButton : public GLChildWindow {
 public:
  using Callback = std::function<void()>;

  GLButton() = default;
  explicit GLButton(int childId) : GLChildWindow(childId) {}
  ~GLButton() override;

  // The nine colours, the caption "ButtonID = <id>", and the image of a preset path.
  bool Init() override;
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;
  void EventMouseOver() override;
  void EventMouseOut() override;
  void EventMouseClick(int button, double x, double y) override;
  void EventMouseRelease(int button, double x, double y) override;
  void EventMouseDoubleClick(int button) override;
  // Return, Space or keypad Enter while focused (no Ctrl, no Alt): the click
  // and then the release callbacks.
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  unsigned StateMask() const override { return 0; }

  // Loads an image (PNG, JPEG, WEBP) into a texture; false (logged) when it
  // cannot be read. An empty path clears the image.
  bool SetImage(const std::string& path);
  void ClearImage();

  // The caption's layout in a rect (NDC, any corner order) on a width x
  // height window, without offsets.
  ButtonCaptionLayout LayoutCaption(double rx1, double ry1, double rx2, double ry2, int width, int height,
                                    const widgets::CellMetrics& cells) const;
  // The fill the button draws now (pressed, hovered, focused or plain).
  GLColor CurrentFill() const;

  std::unique_ptr<GLColor> borderColor;
  std::unique_ptr<GLColor> hoverBorderColor;
  std::unique_ptr<GLColor> pressedBorderColor;
  std::unique_ptr<GLColor> textColor;
  std::unique_ptr<GLColor> backgroundColor;
  std::unique_ptr<GLColor> hoverBackgroundColor;
  std::unique_ptr<GLColor> pressedBackgroundColor;
  std::unique_ptr<GLColor> bevelLightColor;
  std::unique_ptr<GLColor> bevelDarkColor;
  std::string caption;
  bool imageLoaded = false;
  bool imageShown = false;
  bool linearFilter = true;
  int imageFit = 0;  // 0 stretch, 1 fit inside, 2 fill (crop)
  GLuint texture = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  std::string imagePath;
  std::vector<Callback> onClick;
  std::vector<Callback> onRightClick;
  std::vector<Callback> onRelease;
  std::vector<Callback> onDoubleClick;
  std::vector<Callback> onHover;
  std::vector<Callback> onLeave;
  double borderWidth = 5.0;  // pixels
  double margin = 8.0;       // pixels
  int fontSize = 0;          // 0 or less: from the height
  bool fitFontToHeight = true;
  bool wordWrap = false;
  int maxLines = 0;
  int textAlign = 0;  // 1 left, else centred
  bool useHoverColor = false;
  bool bevel = false;
  int bevelStyle = 0;  // 0..4
  double bevelInset = 2.0;
  double bevelWidth = 2.0;
  bool pressed = false;

 protected:
  // Fill, image, frame and bevel; the caption only when `withCaption`.
  void DrawButton(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY, bool withCaption);

 private:
  void DrawImage(double left, double top, double right, double bottom);
  void DrawBevel(double left, double top, double right, double bottom);
};

class GLToggleButton : public GLButton {
 public:
  using ToggleCallback = std::function<void(bool)>;
  // Palette entries.
  enum : int {
    PaletteChecked = 0,
    PaletteUnchecked = 1,
    PaletteCheckedHover = 2,
    PaletteUncheckedHover = 3,
    PaletteBoxChecked = 4,
    PaletteBoxUnchecked = 5,
    PaletteMark = 6,
  };

  GLToggleButton() = default;
  explicit GLToggleButton(int childId) : GLButton(childId) {}
  ~GLToggleButton() override = default;

  // GLButton's Init, the palette, and the caption of the state ("OFF").
  bool Init() override;
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  // Only the left button: a momentary toggle checks on press.
  void EventMouseClick(int button, double x, double y) override;
  // Only the left button: flips when pressed and released over it (after
  // the release callbacks); a momentary one unchecks.
  void EventMouseRelease(int button, double x, double y) override;
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  unsigned StateMask() const override { return 0x10; }
  void SaveWidgetState(nlohmann::json& out) override;
  // "checked" as a json boolean; any other type is reported and ignored.
  void ApplyWidgetState(const nlohmann::json& state) override;

  void SetChecked(bool value, bool notify);
  void RefreshCaption();
  // The caption's pixel size in a box of `heightPx` whose text span is
  // `spanPx` wide.
  int CaptionSize(double heightPx, double spanPx, const widgets::CellMetrics& cells) const;

  bool checked = false;
  bool momentary = false;
  std::string onCaption = "ON";
  std::string offCaption = "OFF";
  bool captionsFollowState = true;
  std::array<std::unique_ptr<GLColor>, 7> palette;
  bool showBox = true;
  bool showMark = true;
  double boxWidthFraction = 0.16;
  std::vector<ToggleCallback> onToggle;
};
