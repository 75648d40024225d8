// Writes the CMYK profile the program reads CMYK pictures through when they
// carry none of their own:  quillon-iccgen FOGRA39L.ti3 OUT.icc
//
// The measurements are the FOGRA39 characterisation of offset print on
// coated paper (ISO 12647-2), as Debian's icc-profiles-free ships them. A
// cellular Yule-Nielsen Neugebauer model is fitted to them: the sixteen
// solid overprints are the primaries, each ink's tone ramp gives its
// effective coverage, and the Yule-Nielsen factor is the one that fits all
// 1617 patches best. The model is sampled into the CMYK -> Lab table of an
// ICC v4 input profile, media-relative, so unprinted paper reads as white.
// The fit's error over the patches is printed.

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Xyz = std::array<double, 3>;

struct Patch {
    std::array<double, 4> cmyk;   // 0..1
    Xyz xyz;                      // 0..100, D50
};

bool readPatches(const std::string& path, std::vector<Patch>& patches)
{
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> fields;
    bool inData = false;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_DATA_FORMAT", 0) == 0) {
            std::getline(in, line);
            std::istringstream names(line);
            for (std::string n; names >> n;)
                fields.push_back(n);
        } else if (line.rfind("BEGIN_DATA", 0) == 0 && line.find("FORMAT") == std::string::npos) {
            inData = true;
        } else if (line.rfind("END_DATA", 0) == 0 && line.find("FORMAT") == std::string::npos) {
            inData = false;
        } else if (inData) {
            std::istringstream values(line);
            std::map<std::string, double> row;
            std::string v;
            for (size_t i = 0; i < fields.size() && values >> v; ++i)
                row[fields[i]] = std::atof(v.c_str());
            const char* need[] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "XYZ_X", "XYZ_Y", "XYZ_Z"};
            if (!std::all_of(std::begin(need), std::end(need), [&](const char* n) { return row.count(n); }))
                return false;
            patches.push_back({{row["CMYK_C"] / 100, row["CMYK_M"] / 100, row["CMYK_Y"] / 100, row["CMYK_K"] / 100},
                               {row["XYZ_X"], row["XYZ_Y"], row["XYZ_Z"]}});
        }
    }
    return !patches.empty();
}

struct Model {
    double n = 2;
    std::array<Xyz, 16> primaries{};   // bit 0 = C, 1 = M, 2 = Y, 3 = K
    // Per ink: nominal coverage -> effective coverage, piecewise linear.
    std::array<std::vector<std::pair<double, double>>, 4> curves;

    double effective(int ink, double a) const
    {
        const auto& c = curves[size_t(ink)];
        if (a <= c.front().first)
            return c.front().second;
        for (size_t i = 1; i < c.size(); ++i)
            if (a <= c[i].first) {
                const double t = (a - c[i - 1].first) / (c[i].first - c[i - 1].first);
                return c[i - 1].second + t * (c[i].second - c[i - 1].second);
            }
        return c.back().second;
    }

    Xyz predict(const std::array<double, 4>& cmyk) const
    {
        double e[4];
        for (int i = 0; i < 4; ++i)
            e[i] = effective(i, cmyk[size_t(i)]);
        Xyz sum{};
        for (int p = 0; p < 16; ++p) {
            double w = 1;
            for (int i = 0; i < 4; ++i)
                w *= (p >> i & 1) ? e[i] : 1 - e[i];
            for (int k = 0; k < 3; ++k)
                sum[size_t(k)] += w * std::pow(primaries[size_t(p)][size_t(k)], 1 / n);
        }
        for (double& s : sum)
            s = std::pow(s, n);
        return sum;
    }
};

bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The mean of the patches measured at exactly `cmyk`.
bool measured(const std::vector<Patch>& patches, const std::array<double, 4>& cmyk, Xyz& out)
{
    Xyz sum{};
    int count = 0;
    for (const Patch& p : patches)
        if (near(p.cmyk[0], cmyk[0]) && near(p.cmyk[1], cmyk[1]) && near(p.cmyk[2], cmyk[2]) && near(p.cmyk[3], cmyk[3])) {
            for (int k = 0; k < 3; ++k)
                sum[size_t(k)] += p.xyz[size_t(k)];
            ++count;
        }
    if (count == 0)
        return false;
    for (double& s : sum)
        s /= count;
    out = sum;
    return true;
}

bool fit(const std::vector<Patch>& patches, double n, Model& m)
{
    m.n = n;
    for (int p = 0; p < 16; ++p)
        if (!measured(patches, {double(p & 1), double(p >> 1 & 1), double(p >> 2 & 1), double(p >> 3 & 1)},
                      m.primaries[size_t(p)]))
            return false;
    for (int ink = 0; ink < 4; ++ink) {
        // The ink alone on paper: in the 1/n domain the blend is linear in
        // the effective coverage, so each level has a least-squares answer.
        std::map<double, Xyz> ramp;
        for (const Patch& p : patches) {
            bool alone = true;
            for (int other = 0; other < 4; ++other)
                alone = alone && (other == ink || p.cmyk[size_t(other)] == 0);
            if (alone)
                measured(patches, p.cmyk, ramp[p.cmyk[size_t(ink)]]);
        }
        const Xyz& paper = m.primaries[0];
        const Xyz& solid = m.primaries[size_t(1 << ink)];
        auto& curve = m.curves[size_t(ink)];
        curve.clear();
        for (const auto& [level, xyz] : ramp) {
            double num = 0, den = 0;
            for (int k = 0; k < 3; ++k) {
                const double u0 = std::pow(paper[size_t(k)], 1 / n), u1 = std::pow(solid[size_t(k)], 1 / n);
                num += (std::pow(xyz[size_t(k)], 1 / n) - u0) * (u1 - u0);
                den += (u1 - u0) * (u1 - u0);
            }
            double e = level == 0 ? 0 : level == 1 ? 1 : std::clamp(num / den, 0.0, 1.0);
            curve.emplace_back(level, e);
        }
        if (curve.size() < 2)
            return false;
        // A tone curve never falls: noise in a light tint must not fold it.
        for (size_t i = 1; i < curve.size(); ++i)
            curve[i].second = std::max(curve[i].second, curve[i - 1].second);
    }
    return true;
}

cmsCIEXYZ paperWhite;

// XYZ (0..100) scaled so that the paper is the D50 white, as Lab.
cmsCIELab relativeLab(const Xyz& xyz)
{
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    cmsCIEXYZ rel{xyz[0] / paperWhite.X * d50->X, xyz[1] / paperWhite.Y * d50->Y, xyz[2] / paperWhite.Z * d50->Z};
    cmsCIELab lab;
    cmsXYZ2Lab(d50, &lab, &rel);
    return lab;
}

int sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const Model& m = *static_cast<const Model*>(cargo);
    const Xyz xyz = m.predict({in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0});
    cmsCIELab lab = relativeLab(xyz);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillon-iccgen MEASUREMENTS.ti3 OUT.icc\n");
        return 1;
    }
    std::vector<Patch> patches;
    if (!readPatches(argv[1], patches)) {
        std::fprintf(stderr, "quillon-iccgen: cannot read CMYK/XYZ measurements from %s\n", argv[1]);
        return 1;
    }

    Model best;
    double bestError = 1e9, bestMax = 0;
    for (double n : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0}) {
        Model m;
        if (!fit(patches, n, m)) {
            std::fprintf(stderr, "quillon-iccgen: the measurements lack the solids or the ink ramps\n");
            return 1;
        }
        paperWhite = {m.primaries[0][0], m.primaries[0][1], m.primaries[0][2]};
        double sum = 0, worst = 0;
        for (const Patch& p : patches) {
            cmsCIELab a = relativeLab(p.xyz), b = relativeLab(m.predict(p.cmyk));
            const double e = cmsDeltaE(&a, &b);
            sum += e;
            worst = std::max(worst, e);
        }
        if (sum / double(patches.size()) < bestError) {
            bestError = sum / double(patches.size());
            bestMax = worst;
            best = m;
        }
    }
    paperWhite = {best.primaries[0][0], best.primaries[0][1], best.primaries[0][2]};
    std::printf("quillon-iccgen: Yule-Nielsen n = %.2f, mean dE76 %.2f, max %.2f over %zu patches\n", best.n,
                bestError, bestMax, patches.size());

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
    // The lutAtoB layout wants curves on both sides of the table, even
    // identities.
    bool ok = lut && table && cmsStageSampleCLut16bit(table, sample, &best, 0) &&
              cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr)) &&
              cmsPipelineInsertStage(lut, cmsAT_END, table) &&
              cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    const cmsCIEXYZ white{paperWhite.X / 100, paperWhite.Y / 100, paperWhite.Z / 100};
    ok = ok && cmsWriteTag(profile, cmsSigAToB0Tag, lut) && cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white) &&
         setText(profile, cmsSigProfileDescriptionTag, "Quillon CMYK: offset on coated paper (FOGRA39 model)") &&
         setText(profile, cmsSigCopyrightTag,
                 "Made from the FOGRA39L characterisation data of icc-profiles-free (zlib licence)") &&
         cmsSaveProfileToFile(profile, argv[2]);
    cmsPipelineFree(lut);
    cmsCloseProfile(profile);
    if (!ok) {
        std::fprintf(stderr, "quillon-iccgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
