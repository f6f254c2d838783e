// The text pad's two draws (flat in pixels, and on a quad in space) and the caret's blink.
#include <SDL2/SDL_opengl.h>

#include "framework/render/gl_profile.h"
#include "framework/render/rend.h"
#include "framework/render/text_grid.h"
#include "framework/render/ttf.h"

namespace {

struct GlyphUV {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// Gathers the four out values of GetGlyphUV in one struct, so a draw loop can hold a cell's
// texture rectangle as a single constant.
GlyphUV UV(TTF& font, unsigned char byte, int size) {
  GlyphUV uv;
  font.GetGlyphUV(byte, size, &uv.left, &uv.top, &uv.right, &uv.bottom);
  return uv;
}

// The atlas of the cell height, or 0 when there is nothing to draw with.
GLuint AtlasFor(Rend* renderer, int cellHeight) {
  if (!renderer || !renderer->Font || !GLHasFixedFunction()) return 0;
  return renderer->Font->GetAtlasTexture(cellHeight);
}

// Texturing and blending for the glyph cells; the caller's state comes back at End.
void BeginCells(GLuint texture) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_TEXTURE_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With the depth test off, cells and caret show in the order they are drawn.
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// Closes both the glPushMatrix of the draw and the glPushAttrib of BeginCells, so it must follow
// exactly one of each. The second unbind is needed because glPopAttrib brings back the binding
// saved by GL_TEXTURE_BIT; the draws thus end with texture 0 bound.
void EndCells() {
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  glFinish();
  glPopAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The point `index` of `steps` equal parts along the way from start to end; steps must not be 0.
// From y = 1 to y = -1 in 8 steps, index 3 gives 1 + 3 * -0.25 = 0.25.
Vec3D Lerp(const Vec3D& start, const Vec3D& end, int index, int steps) {
  // The index times the step goes through single precision, as the cells were laid out.
  const Vec3D step{(end.x - start.x) / steps, (end.y - start.y) / steps, (end.z - start.z) / steps};
  return {start.x + static_cast<float>(index * step.x), start.y + static_cast<float>(index * step.y),
          start.z + static_cast<float>(index * step.z)};
}

void Vertex(const Vec3D& p) { glVertex3d(p.x, p.y, p.z); }

}  // namespace

// The answer rests on the time read before a restart. With the default 0.5 and 1.0, 0.3 s shows
// the caret and 0.7 s hides it; at 1.1 s the timer starts again, but the caret is still hidden for
// this draw.
bool TextGrid::BlinkUpkeep() {
  blinkTimer.Stop();
  const double elapsed = blinkTimer.Elapsed();
  if (elapsed > blinkPeriod) blinkTimer.Start();
  return caretEnabled && elapsed < blinkOn;
}

// The range test must come before LineEntry, which would insert an empty line for an unknown index
// and so raise LineCount. The unsigned result keeps bytes from 128 up from turning negative.
unsigned char TextGrid::CellByte(int line, int column) {
  if (line < 0 || line >= LineCount() || column < 0) return ' ';
  const std::string& entry = LineEntry(line);
  return column < static_cast<int>(entry.size()) ? static_cast<unsigned char>(entry[static_cast<size_t>(column)]) : ' ';
}

void TextGrid::Draw() {
  // The axes also set the size: 0 gives 16 columns, 0.5 gives 41, with the fraction cut off.
  grid.columns = static_cast<int>(axes[2] * 50.0f + 16.0f);
  grid.rows = static_cast<int>(axes[3] * 50.0f + 16.0f);
  grid.CalcSize();
  Layout();
  UpdateCaretOffset();
  const bool caretShown = BlinkUpkeep();

  const int cellW = grid.cellWidth;
  const int cellH = grid.cellHeight;
  const GLuint texture = AtlasFor(renderer_, cellH);
  if (texture == 0) return;
  TTF& font = *renderer_->Font;

  glPushMatrix();
  const double windowW = renderer_->WindowWidth();
  const double windowH = renderer_->WindowHeight();
  originX = axes[0] * windowW;
  // Axis 0 puts the grid's top at the window's top edge and larger values lower it: a height of
  // 600 and an axis of 0.25 give 450. Rows then run downwards in negative y.
  originY = windowH - axes[1] * windowH;
  glTranslated(originX, originY, 0.0);

  BeginCells(texture);
  if (caretShown) {
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    // One pixel inside the left edge of the caret's cell: with 8 x 16 cells, column 3 and row 2
    // give a line at x = 25 from y = -32 to -48.
    glVertex2d(cellW * caretColumn + 1, -cellH * caretRow);
    glVertex2d(cellW * caretColumn + 1, -cellH * (caretRow + 1));
    glEnd();
  }
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  for (int k = 0; k < grid.rows; ++k) {
    for (int j = 0; j < grid.columns; ++j) {
      const GlyphUV uv = UV(font, CellByte(top + k, left + j), cellH);
      const double x = j * cellW;
      const double y = -k * cellH;
      glTexCoord2f(uv.left, uv.bottom);
      glVertex2d(x, y - cellH);
      glTexCoord2f(uv.left, uv.top);
      glVertex2d(x, y);
      glTexCoord2f(uv.right, uv.top);
      glVertex2d(x + cellW, y);
      glTexCoord2f(uv.right, uv.bottom);
      glVertex2d(x + cellW, y - cellH);
    }
  }
  glEnd();
  EndCells();
}

void TextGrid::Draw3D() {
  grid.columns = 16;
  grid.rows = 8;
  Layout();
  UpdateCaretOffset();
  const bool caretShown = BlinkUpkeep();
  UpdateNormal();

  const int rows = grid.rows;
  const int columns = grid.columns;
  // Corner (k, m) of the cell mesh: first row k on the left and right edges, then m across between
  // them. Cells ask for k + 1 and m + 1, so k reaches rows and m reaches columns. With the default
  // corners, point(4, 8) is the centre (0, 0, 0).
  auto point = [&](int k, int m) {
    const Vec3D e = Lerp(topLeft, bottomLeft, k, rows);
    const Vec3D f = Lerp(topRight, bottomRight, k, rows);
    return Lerp(e, f, m, columns);
  };

  const GLuint texture = AtlasFor(renderer_, grid.cellHeight);
  if (texture == 0) return;
  TTF& font = *renderer_->Font;

  glPushMatrix();
  // GL applies the last call to the vertices first: the quad is moved, then turned about x, then
  // about y, so the turns swing the moved quad around the origin.
  glRotated(axes[2] * 100.0, 0.0, 1.0, 0.0);
  glRotated(axes[3] * -100.0, 1.0, 0.0, 0.0);
  translation = Vec3D{axes[0] * 2.0, axes[1] * -2.0, 0.0};
  glTranslated(translation.x, translation.y, translation.z);

  BeginCells(texture);
  if (caretShown) {
    // A fiftieth of the normal shifts the caret off the quad's plane.
    const Vec3D lift{normal.x / 50.0, normal.y / 50.0, normal.z / 50.0};
    glDisable(GL_TEXTURE_2D);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    Vertex(Vec3D::Add(point(caretRow, caretColumn), lift));
    Vertex(Vec3D::Add(point(caretRow + 1, caretColumn), lift));
    glEnd();
  }
  glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  for (int k = 0; k < rows; ++k) {
    for (int m = 0; m < columns; ++m) {
      const GlyphUV uv = UV(font, CellByte(top + k, left + m), grid.cellHeight);
      const Vec3D p = point(k, m);
      const Vec3D below = point(k + 1, m);
      const Vec3D diagonal = point(k + 1, m + 1);
      const Vec3D beside = point(k, m + 1);
      glTexCoord2f(uv.left, uv.top);
      Vertex(p);
      glTexCoord2f(uv.left, uv.bottom);
      Vertex({p.x, below.y, below.z});
      glTexCoord2f(uv.right, uv.bottom);
      Vertex(diagonal);
      glTexCoord2f(uv.right, uv.top);
      Vertex({beside.x, p.y, beside.z});
    }
  }
  glEnd();
  EndCells();
}
