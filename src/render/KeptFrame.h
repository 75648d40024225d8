#pragma once
// A copy of the colour of the view's last frame, so that a repaint with
// nothing changed (a page asks for one, the window is uncovered) copies it
// back instead of drawing every pass again. The copy has the target's
// samples, so a multisampled window gets back exactly what it had.

#include "gl/Extensions.h"

namespace render {

class KeptFrame {
public:
    KeptFrame() = default;
    ~KeptFrame() { release(); }
    KeptFrame(const KeptFrame&) = delete;
    KeptFrame& operator=(const KeptFrame&) = delete;

    // Copies the colour of the bound target, width x height from its lower
    // left corner. False when it cannot (no copy between framebuffers, or
    // the driver refuses this target): then nothing is kept, and a driver
    // that refused is not asked again.
    bool keep(int width, int height);
    // Copies the kept colour into the bound target; false when nothing is
    // kept for a target of this size and sample count.
    bool show(int width, int height);
    void forget() { kept_ = false; }
    bool kept() const { return kept_; }
    void release();

private:
    gl::FramebufferFunctions fbo_;
    PFNGLBLITFRAMEBUFFEREXTPROC blit_ = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC storageMultisample_ = nullptr;
    bool loaded_ = false;
    bool refused_ = false;
    bool kept_ = false;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    int width_ = 0, height_ = 0, samples_ = 0;

    bool load();
    bool make(int width, int height, int samples);
    // One copy from `from` to `to` (framebuffer names) of the kept size;
    // the bound target is `from` or `to` and stays bound.
    bool copy(GLuint from, GLuint to, GLuint bound);
};

}  // namespace render
