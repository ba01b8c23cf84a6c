/*
 * Replaces a widget's laid-out text, font size or picture path at Start with what its localizer
 * returns for the current language. Configure must have filled the values first.
 */
#include "scenes/widget_localizers.h"

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

void TextLocalizerBehaviour::Configure(engine::Fields& f) {
  f.Value("englishText", values.englishText);
  int en = 0, cs = 0;
  f.Value("englishFontSize", en);
  f.Value("csText", values.csText);
  f.Value("csFontSize", cs);
  values.englishFontSize = en;
  values.csFontSize = cs;
}

void TextLocalizerBehaviour::Start() {
  engine::TextPart& t = node().Text();
  const LocalizedText r = values.Apply(app().Shared<LangState>().language, t.text, t.fontSize);
  t.text = r.text;
  // A size of 0 means no change, so the label keeps its laid-out size.
  if (r.fontSize != 0) t.fontSize = r.fontSize;
}

void ImgLocalizerBehaviour::Configure(engine::Fields& f) {
  f.Value("imgNameEn", values.imgNameEn);
  f.Value("imgNameNul", values.imgNameNul);
}

void ImgLocalizerBehaviour::Start() {
  // An empty result leaves the laid-out picture in place.
  if (auto path = values.Apply(app().Shared<LangState>().language)) node().Image().path = *path;
}

}  // namespace orb
