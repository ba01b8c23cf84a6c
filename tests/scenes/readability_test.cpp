// Texts players read to plan must stand out from what they are drawn on:
// the level-up price on its button, affordable or not, and the gain beside
// it, each at a contrast of at least 4.5:1 (the WCAG rule for body text),
// measured on the drawn screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/node.h"
#include "frontend/render.h"
#include "support/game_fixture.h"

namespace orb::frontend {
namespace {

using engine::Color;
using engine::Node;

double Linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double Luminance(double r, double g, double b) { return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b); }
double Contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

class Readability : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough for the lantern's next level, not for the offering box's.
    g.SeedPlayedGame(300);
    g.SetNetworkTime(1704034800);
    g.Start();
    g.Press("ButtonMenu");
    g.Frames(2);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    canvas.Draw(*g.app->scene());
  }
  Node* Row(int i, const std::string& part) { return g.Find("CanvasMenu/Content/*[" + std::to_string(i) + "]/" + part); }
  // The luminance of the drawn pixel at a point of a node, given as fractions of its rectangle.
  double DrawnAt(const Node& n, float fx, float fy) {
    const engine::Rect r = n.WorldRect();
    const uint32_t p = canvas.Pixel(static_cast<int>(r.x + r.w * fx), static_cast<int>(r.y + r.h * fy));
    return Luminance(((p >> 16) & 0xff) / 255.0, ((p >> 8) & 0xff) / 255.0, (p & 0xff) / 255.0);
  }
  static double TextLuminance(const Node& label) {
    const Color& c = label.text->color;
    return Luminance(c.r, c.g, c.b);
  }

  static RenderConfig Config() {
    RenderConfig c;
    c.assetDir = ORB_ASSET_DIR;
    return c;
  }

  testing::GameFixture g;
  SoftwareCanvas canvas{Config()};
};

TEST_F(Readability, ThePriceReadsOnItsButtonAffordableOrNot) {
  struct Case {
    int row;
    bool affordable;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    Node* button = Row(c.row, "Button");
    Node* price = Row(c.row, "Button/Text");
    Node* action = Row(c.row, "Button/TextAction");
    ASSERT_TRUE(button && price && action) << c.row;
    ASSERT_EQ(button->button->interactable, c.affordable) << c.row;
    // The face beside the caption, inside the button's trim (drawn: not the black canvas).
    const double face = DrawnAt(*button, 0.06f, 0.55f);
    ASSERT_GT(face, 0.02) << "row " << c.row << ": the button's picture is not drawn";
    EXPECT_GE(Contrast(TextLuminance(*price), face), 4.5) << "price on row " << c.row;
    EXPECT_GE(Contrast(TextLuminance(*action), DrawnAt(*button, 0.06f, 0.2f)), 4.5) << "caption on row " << c.row;
  }
}

TEST_F(Readability, TheGainReadsOnTheRow) {
  for (int row : {0, 1}) {
    Node* gain = Row(row, "TextAddProd");
    Node* caption = Row(row, "TextAddProdCaption");
    ASSERT_TRUE(gain && caption);
    // The card just right of the gain's text (drawn: not the black canvas).
    ASSERT_GT(DrawnAt(*gain, 0.98f, 0.5f), 0.3) << "row " << row << ": the card is not drawn";
    EXPECT_GE(Contrast(TextLuminance(*gain), DrawnAt(*gain, 0.98f, 0.5f)), 4.5) << row;
    EXPECT_GE(Contrast(TextLuminance(*caption), DrawnAt(*caption, 0.02f, 0.5f)), 4.5) << row;
  }
}

}  // namespace
}  // namespace orb::frontend
