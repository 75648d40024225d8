// quillon-preview: a quick look at a model file without the renderer.
//
//   quillon-preview MODEL.3ds OUT.png [--size N] [--single] [--env INDEX=STRENGTH]...
//                   [--sphere FILE] [--yaw DEG] [--pitch DEG] [--only MATERIAL] [--text ASCII]
//
// With --text, MODEL is a font-model folder and the characters of the text
// are set side by side as the font-model text builder sets them.
//
// Reads the file as the program does (3DS z-up turned y-up, normals from the
// smoothing groups, materials in the file's order, textures beside the
// model), fits it into the 2-unit box standing on y = -1, and draws it with
// one light the way the renderer's lighting works (ambient + diffuse x N.L,
// both light colours white). Without --single it draws four views: front
// three-quarter, back three-quarter, straight front and from above.

#include "../modelgen/Artwork.h"

#include "gl/GL.h"
#include "gl/HeadlessContext.h"
#include "image/Texture.h"
#include "platform/Paths.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float p[3], n[3], uv[2];
};

struct Part {
    int material = -1;
    bool hasUv = false;
    std::vector<Vertex> vertices;
};

struct Surface {
    std::string name;
    float ambient[4], diffuse[4], specular[4];
    float shininess = 128, opacity = 1, env = 0;
    bool twoSided = true;
    std::unique_ptr<image::Texture> texture;
};

struct Scene {
    std::vector<Part> parts;
    std::vector<Surface> surfaces;
};

std::string onlyMaterial;   // draw this material alone

// Reads one file into the scene, its x shifted so that it begins at `*advance`
// (which then moves past it), as font-model characters are set side by side.
bool read(const std::string& path, Scene& scene, float* advance = nullptr) {
    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    if (!f)
        return false;
    size_t firstPart = scene.parts.size();
    std::string folder = platform::folderOf(path);
    std::map<std::string, int> index;
    for (Lib3dsMaterial* m = f->materials; m; m = m->next) {
        Surface s;
        s.name = m->name;
        for (int c = 0; c < 3; ++c) {
            s.ambient[c] = m->ambient[c];
            s.diffuse[c] = m->diffuse[c];
            s.specular[c] = m->specular[c];
        }
        s.opacity = 1 - m->transparency;
        s.ambient[3] = s.specular[3] = s.opacity;
        s.diffuse[3] = s.opacity;   // fixed-function alpha comes from the diffuse term
        s.shininess = std::clamp(m->shininess * 128.0f, 20.0f, 128.0f);
        s.twoSided = m->two_sided;
        if (m->texture1_map.name[0]) {
            s.texture = std::make_unique<image::Texture>();
            if (!s.texture->loadFromFile(folder + "/" + m->texture1_map.name))
                std::fprintf(stderr, "texture %s not loaded\n", m->texture1_map.name);
        }
        index[s.name] = int(scene.surfaces.size());
        scene.surfaces.push_back(std::move(s));
    }
    for (Lib3dsMesh* mesh = f->meshes; mesh; mesh = mesh->next) {
        if (!mesh->faces)
            continue;
        std::vector<Lib3dsVector> normals(size_t(mesh->faces) * 3);
        lib3ds_mesh_calculate_normals(mesh, normals.data());
        std::map<int, Part> byMaterial;
        for (Lib3dsDword i = 0; i < mesh->faces; ++i) {
            const Lib3dsFace& face = mesh->faceL[i];
            auto it = index.find(face.material);
            int mat = it == index.end() ? -1 : it->second;
            Part& part = byMaterial[mat];
            part.material = mat;
            part.hasUv = mesh->texels == mesh->points && mesh->texels > 0;
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh->pointL[face.points[k]].pos;
                const float* n = normals[size_t(i) * 3 + k];
                Vertex v{{p[0], p[2], -p[1]}, {n[0], n[2], -n[1]}, {0, 0}};
                if (part.hasUv) {
                    v.uv[0] = mesh->texelL[face.points[k]][0];
                    v.uv[1] = mesh->texelL[face.points[k]][1];
                }
                part.vertices.push_back(v);
            }
        }
        for (auto& [mat, part] : byMaterial)
            scene.parts.push_back(std::move(part));
    }
    lib3ds_file_free(f);
    if (advance) {
        float lo = 1e30f, hi = -1e30f;
        for (size_t k = firstPart; k < scene.parts.size(); ++k) {
            for (const Vertex& v : scene.parts[k].vertices) {
                lo = std::min(lo, v.p[0]);
                hi = std::max(hi, v.p[0]);
            }
        }
        for (size_t k = firstPart; k < scene.parts.size(); ++k) {
            for (Vertex& v : scene.parts[k].vertices)
                v.p[0] += *advance - lo;
        }
        *advance += hi - lo;
    }
    return true;
}

// Into the 2-unit box standing on y = -1, as the program normalises.
void normalise(Scene& scene) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Part& p : scene.parts) {
        for (const Vertex& v : p.vertices) {
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], v.p[c]);
                hi[c] = std::max(hi[c], v.p[c]);
            }
        }
    }
    float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    float s = 2 / extent;
    float lift = -1 - (lo[1] - (lo[1] + hi[1]) / 2) * s;
    for (Part& p : scene.parts) {
        for (Vertex& v : p.vertices) {
            for (int c = 0; c < 3; ++c)
                v.p[c] = (v.p[c] - (lo[c] + hi[c]) / 2) * s;
            v.p[1] += lift;
        }
    }
}

void drawParts(const Scene& scene, bool transparentPass) {
    for (const Part& part : scene.parts) {
        const Surface* s = part.material >= 0 ? &scene.surfaces[size_t(part.material)] : nullptr;
        if (!onlyMaterial.empty() && (!s || s->name != onlyMaterial))
            continue;
        bool transparent = s && s->opacity < 1;
        if (transparent != transparentPass)
            continue;
        if (s) {
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, s->ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, s->diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s->specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, s->shininess);
            if (s->twoSided)
                glDisable(GL_CULL_FACE);
            else
                glEnable(GL_CULL_FACE);
        }
        bool textured = s && s->texture && s->texture->loaded && part.hasUv;
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, s->texture->textureId);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glColor4f(1, 1, 1, 1);
        glBegin(GL_TRIANGLES);
        for (const Vertex& v : part.vertices) {
            glNormal3fv(v.n);
            glTexCoord2fv(v.uv);
            glVertex3fv(v.p);
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
}

// The renderer adds envStrength x the sphere map; here an additive pass.
void drawEnvironment(const Scene& scene, GLuint sphere) {
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, sphere);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    for (const Part& part : scene.parts) {
        if (part.material < 0 || scene.surfaces[size_t(part.material)].env <= 0)
            continue;
        float e = scene.surfaces[size_t(part.material)].env;
        glColor4f(e, e, e, 1);
        glBegin(GL_TRIANGLES);
        for (const Vertex& v : part.vertices) {
            glNormal3fv(v.n);
            glVertex3fv(v.p);
        }
        glEnd();
    }
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

void drawView(const Scene& scene, int x, int y, int size, float yaw, float pitch, GLuint sphere) {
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
    // The light as the renderer's default: from above and in front, in eye space.
    const float light[4] = {0, 0.70711f, 0.70711f, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glTranslatef(0, 0, -5.6f);
    glRotatef(pitch, 1, 0, 0);
    glRotatef(yaw, 0, 1, 0);
    glTranslatef(0, 0.1f, 0);
    glEnable(GL_DEPTH_TEST);
    drawParts(scene, false);
    if (sphere)
        drawEnvironment(scene, sphere);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawParts(scene, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: quillon-preview MODEL.3ds OUT.png [--size N] [--single] [--env INDEX=STRENGTH]... "
                     "[--sphere FILE] [--yaw DEG] [--pitch DEG] [--only MATERIAL] [--text ASCII]\n");
        return 1;
    }
    std::string model = argv[1], out = argv[2], spherePath, text;
    int size = 512;
    bool single = false;
    float yaw = -32, pitch = 16;
    std::map<int, float> env;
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
                env[idx] = s;
        } else if (a == "--sphere" && i + 1 < argc) {
            spherePath = argv[++i];
        } else if (a == "--yaw" && i + 1 < argc) {
            yaw = float(std::atof(argv[++i]));
        } else if (a == "--text" && i + 1 < argc) {
            text = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            onlyMaterial = argv[++i];
        } else if (a == "--pitch" && i + 1 < argc) {
            pitch = float(std::atof(argv[++i]));
        }
    }
    std::string error;
    auto context = gl::HeadlessContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 2;
    }
    Scene scene;
    if (!text.empty()) {
        // MODEL is a font-model folder; the characters are set side by side.
        float advance = 0;
        for (unsigned char c : text) {
            if (!read(model + "/" + std::to_string(unsigned(c)) + ".3ds", scene, &advance))
                std::fprintf(stderr, "no character %u\n", unsigned(c));
        }
    } else if (!read(model, scene)) {
        std::fprintf(stderr, "cannot read %s\n", model.c_str());
        return 2;
    }
    normalise(scene);
    for (auto [idx, s] : env) {
        if (idx >= 0 && size_t(idx) < scene.surfaces.size())
            scene.surfaces[size_t(idx)].env = s;
    }
    image::Texture sphere;
    if (!spherePath.empty())
        sphere.loadFromFile(spherePath);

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
    GLuint sphereId = sphere.loaded ? sphere.textureId : 0;
    int pane = size * ss;
    if (single) {
        drawView(scene, 0, 0, pane, yaw, pitch, sphereId);
    } else {
        drawView(scene, 0, pane, pane, yaw, pitch, sphereId);           // top left
        drawView(scene, pane, pane, pane, yaw + 180, pitch, sphereId);  // top right
        drawView(scene, 0, 0, pane, 0, 0, sphereId);                    // bottom left
        drawView(scene, pane, 0, pane, -35, 62, sphereId);              // bottom right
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
    if (!modelgen::writePng(img, out, false, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}
