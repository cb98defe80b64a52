/*
 * Prints the direction finder's estimates on simulated room scenes for reading by eye, with no
 * pass or fail criteria of its own. Each test builds a scene, renders it to samples, runs a fresh
 * finder over them and prints angles beside the true direction. One test sweeps a fixed grid,
 * while the other two skip unless GEO is set in the environment.
 */
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include "support/doa_run.h"
#include "support/room_scene.h"
using namespace testsupport;
// Covers 24 scenes, and setting NODIFF turns the diffuse noise off in all of them.
TEST(DoaExplore, Table) {
  for (int rev = 0; rev < 2; rev++)
  for (int geo = 0; geo < 2; geo++)
  for (int rate : {16000, 48000})
  for (double ang : {-60.0, 30.0, 75.0}) {
    RoomScene sc; sc.rate = rate; sc.seconds = 3.0;
    sc.mics = geo == 0 ? line_layout(0.04) : circle_layout(0.06);
    Talker t; t.angle_start = t.angle_end = ang; t.seed = 11; sc.talkers.push_back(t);
    sc.reverberant = rev; if (getenv("NODIFF")) sc.diffuse = false;
    auto x = render_room_scene(sc);
    DoaHandle h;
    auto r = run_finder(h, x, rate, geo, geo == 0 ? 4.0f : 6.0f);
    std::vector<double> e, ef;
    // Frames advance 128 samples, so the first second is dropped as settling time: at 16000 Hz
    // frames 0 to 124 are skipped and frame 125, at exactly 1.0 s, is kept.
    for (size_t f = 0; f < r.size(); f++) { double t = f * 128.0 / rate; if (t < 1.0) continue;
      e.push_back(angle_error(r[f].angle, ang, geo == 0)); ef.push_back(angle_error(r[f].frame_angle, ang, geo==0)); }
    std::printf("rev %d geo %d rate %d ang %5.1f  median %.2f  frame-median %.2f  last %.1f conf %.2f\n", rev, geo, rate, ang, median(e), median(ef), r.back().angle, r.back().confidence);
  }
}
// GEO, RATE and ANG belong together and describe one scene; REV and NODIFF count as set whatever
// their value.
TEST(DoaExplore, Series) {
  const char *g = getenv("GEO"); const char *rt = getenv("RATE"); const char *an = getenv("ANG");
  if (!g) GTEST_SKIP();
  int geo = atoi(g), rate = atoi(rt); double ang = atof(an);
  RoomScene sc; sc.rate = rate; sc.seconds = 3.0;
  sc.mics = geo == 0 ? line_layout(0.04) : circle_layout(0.06);
  Talker t; t.angle_start = t.angle_end = ang; t.seed = 11; sc.talkers.push_back(t);
  if (getenv("NODIFF")) sc.diffuse = false;
  sc.reverberant = getenv("REV") != nullptr;
  auto x = render_room_scene(sc);
  DoaHandle h;
  auto r = run_finder(h, x, rate, geo, geo == 0 ? 4.0f : 6.0f);
  // The step keeps the printed spacing at 48 ms for both rates: 125 / 20 gives 6 frames at 16000
  // Hz, 375 / 20 gives 18 at 48000 Hz.
  for (size_t f = 0; f < r.size(); f += (rate/128)/20) std::printf("%.3f %.2f %.2f %.2f %d\n", f*128.0/rate, r[f].angle, r[f].frame_angle, r[f].confidence, r[f].speech);
}
TEST(DoaExplore, Moving) {
  const char *g = getenv("GEO"); if (!g) GTEST_SKIP(); int geo = atoi(g);
  RoomScene sc; sc.rate = 16000; sc.seconds = 5.5; sc.mics = geo == 0 ? line_layout(0.04) : circle_layout(0.06);
  Talker t; t.start_s = 0; t.end_s = 5; t.angle_start = -40; t.angle_end = 20; t.seed = 21;
  // TAKE replaces the walking talker by two fixed ones, the second starting as the first stops.
  if (getenv("TAKE")) { Talker a, b; a.end_s = 2.5; a.angle_start = a.angle_end = -50; a.seed = 31; b.start_s = 2.5; b.angle_start = b.angle_end = 40; b.seed = 32; b.f0_hz = 200; sc.talkers = {a, b}; }
  else sc.talkers.push_back(t);
  auto x = render_room_scene(sc); DoaHandle h; auto r = run_finder(h, x, 16000, geo, geo == 0 ? 4.0f : 6.0f);
  // The factor 0.008 is 128 / 16000, so it holds only for the rate fixed above.
  for (size_t f = 0; f < r.size(); f += 6) std::printf("%.3f true %.1f track %.2f frame %.2f conf %.2f sp %d\n", f*0.008, true_angle_at(sc, f*0.008), r[f].angle, r[f].frame_angle, r[f].confidence, r[f].speech);
}
