// quillon-preview: a quick look at a model file without the renderer.
//
//   quillon-preview MODEL OUT.png [--size N] [--single] [--env INDEX=STRENGTH]...
//                   [--sphere FILE] [--yaw DEG] [--pitch DEG] [--only MATERIAL]
//   quillon-preview FONT OUT.png --text TEXT [--program-folder DIR] [options]
//
// Loads the model as the program does (the model reader, then prepare: its
// textures, the 2-unit box standing on y = -1), or sets TEXT from the font
// models of the folder FONT (as named in models/fonts of the program folder,
// the build's bin folder or DIR), and draws it with one
// light the way the renderer lights (ambient + diffuse x N.L, white light,
// the light above and in front). Without --single it draws four views:
// front three-quarter, back three-quarter, straight front and from above.
// --only draws one material alone; --env adds the sphere map to a material
// as the renderer's environment strength does.

#include "../modelgen/Artwork.h"

#include "gl/GL.h"
#include "gl/HeadlessContext.h"
#include "image/Texture.h"
#include "model/ModelLoader.h"
#include "model/text/TextModels.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct View {
    std::string onlyMaterial;
    std::map<int, float> env;
    GLuint sphere = 0;
};

void setMaterial(const model::Material& m) {
    float ambient[4] = {m.ambient[0], m.ambient[1], m.ambient[2], m.transparency};
    // Fixed-function alpha comes from the diffuse term; the renderer's
    // shaders take it from the ambient one.
    float diffuse[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.transparency};
    float specular[4] = {m.specular[0], m.specular[1], m.specular[2], m.transparency};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
    glColor4f(m.colour[0], m.colour[1], m.colour[2], 1);
    if (m.twoSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
}

void drawArrays(const model::Mesh& mesh, bool withTexture) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions.data());
    glNormalPointer(GL_FLOAT, 0, mesh.normals.data());
    if (withTexture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoords.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, mesh.vertexCount);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void drawMeshes(const model::Model& m, const View& view, bool transparentPass) {
    for (const model::Mesh& mesh : m.meshes) {
        const model::Material* mat =
            mesh.materialIndex >= 0 && size_t(mesh.materialIndex) < m.materials.size() ? &m.materials[size_t(mesh.materialIndex)] : nullptr;
        if (!view.onlyMaterial.empty() && (!mat || mat->name != view.onlyMaterial))
            continue;
        if ((mat && mat->transparency < 1) != transparentPass)
            continue;
        if (mat)
            setMaterial(*mat);
        bool textured = mat && mat->texture.loaded && !mesh.texCoords.empty();
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, mat->texture.textureId);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        drawArrays(mesh, textured);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
    }
}

// The renderer adds envStrength x the sphere map; here an additive pass.
void drawEnvironment(const model::Model& m, const View& view) {
    if (!view.sphere || view.env.empty())
        return;
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, view.sphere);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    for (const model::Mesh& mesh : m.meshes) {
        auto it = view.env.find(mesh.materialIndex);
        if (it == view.env.end())
            continue;
        glColor4f(it->second, it->second, it->second, 1);
        drawArrays(mesh, false);
    }
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

void drawView(const model::Model& m, const View& view, int x, int y, int size, float yaw, float pitch) {
    glViewport(x, y, size, size);
    glScissor(x, y, size, size);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.62f, 0.63f, 0.65f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(30, 1, 1, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float light[4] = {0, 0.70711f, 0.70711f, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glTranslatef(0, 0, -5.6f);
    glRotatef(pitch, 1, 0, 0);
    glRotatef(yaw, 0, 1, 0);
    glTranslatef(0, 0.1f, 0);
    glEnable(GL_DEPTH_TEST);
    drawMeshes(m, view, false);
    drawEnvironment(m, view);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawMeshes(m, view, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: quillon-preview MODEL OUT.png [--size N] [--single] [--env INDEX=STRENGTH]... "
                     "[--sphere FILE] [--yaw DEG] [--pitch DEG] [--only MATERIAL]\n"
                     "       quillon-preview FONT OUT.png --text TEXT [--program-folder DIR] [options]\n");
        return 1;
    }
    std::string source = argv[1], out = argv[2], spherePath, text;
    int size = 512;
    bool single = false;
    float yaw = -32, pitch = 16;
    View view;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else if (a == "--single") {
            single = true;
        } else if (a == "--env" && i + 1 < argc) {
            int idx = 0;
            float s = 0;
            if (std::sscanf(argv[++i], "%d=%f", &idx, &s) == 2)
                view.env[idx] = s;
        } else if (a == "--sphere" && i + 1 < argc) {
            spherePath = argv[++i];
        } else if (a == "--yaw" && i + 1 < argc) {
            yaw = float(std::atof(argv[++i]));
        } else if (a == "--pitch" && i + 1 < argc) {
            pitch = float(std::atof(argv[++i]));
        } else if (a == "--only" && i + 1 < argc) {
            view.onlyMaterial = argv[++i];
        } else if (a == "--text" && i + 1 < argc) {
            text = argv[++i];
        } else if (a == "--program-folder" && i + 1 < argc) {
            platform::setProgramFolder(argv[++i]);
        }
    }
    // The tools live in the build beside its program folder.
    if (!platform::fileExists(platform::resolveProgramPath("./models")))
        platform::setProgramFolder(platform::folderOf(platform::programFolder()) + "/bin");
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 2;
    }
    model::ModelList models;
    bool loaded = text.empty() ? model::loadModelFile(source, models) : text::buildFontModelText(source, text, models);
    if (!loaded || models.empty()) {
        std::fprintf(stderr, "cannot load %s\n", source.c_str());
        return 2;
    }
    const model::Model& m = *models.back();
    image::Texture sphere;
    if (!spherePath.empty() && sphere.loadFromFile(spherePath))
        view.sphere = sphere.textureId;

    // Drawn at twice the size and reduced, for smooth edges.
    const int ss = 2;
    int panes = single ? 1 : 2;
    int full = size * panes * ss;
    if (!context->resizeViewTarget(full, full)) {
        std::fprintf(stderr, "no view target\n");
        return 2;
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    int pane = size * ss;
    if (single) {
        drawView(m, view, 0, 0, pane, yaw, pitch);
    } else {
        drawView(m, view, 0, pane, pane, yaw, pitch);           // top left
        drawView(m, view, pane, pane, pane, yaw + 180, pitch);  // top right
        drawView(m, view, 0, 0, pane, 0, 0);                    // bottom left
        drawView(m, view, pane, 0, pane, -35, 62);              // bottom right
    }
    glFinish();
    std::vector<uint8_t> pixels = context->readViewTarget();
    int outSize = size * panes;
    modelgen::Image img(outSize, outSize);
    for (int y = 0; y < outSize; ++y) {
        for (int x = 0; x < outSize; ++x) {
            float sum[3] = {0, 0, 0};
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    const uint8_t* p = &pixels[(size_t(y * ss + sy) * full + size_t(x * ss + sx)) * 4];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[c] / 255.0f;
                }
            }
            float* d = img.at(x, y);
            for (int c = 0; c < 3; ++c)
                d[c] = sum[c] / (ss * ss);
            d[3] = 1;
        }
    }
    models.clear();
    if (!modelgen::writePng(img, out, false, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}
