#pragma once
// Small SVG files that cost far more to draw than their size suggests, and
// one a drawing program writes with namespace entities, as text.
#include <string>

namespace hostile_artwork {

// A DOCTYPE entity of 100 000 characters used 3000 times: 300 MB of text
// once expanded, from a file of 110 KB.
inline std::string entityBlowUp()
{
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "&big;";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY big \"" + std::string(100000, 'x') +
           "\">\n]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
           "<text x=\"0\" y=\"50\">" +
           body + "</text></svg>\n";
}

// A dilation whose radius covers any picture many times over: the drawing
// runs for minutes at a few thousand pixels.
inline std::string hugeMorphology()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
           "<filter id=\"m\"><feMorphology operator=\"dilate\" radius=\"100000\"/></filter>"
           "<rect width=\"100\" height=\"100\" fill=\"red\" filter=\"url(#m)\"/></svg>\n";
}

// Forty filter results kept at once, each a surface the size of the
// drawing: about 2.5 GiB at 4096 pixels.
inline std::string manyFilterResults()
{
    std::string filter;
    std::string merge = "<feMerge>";
    for (int i = 0; i < 40; ++i) {
        filter += "<feOffset in=\"SourceGraphic\" dx=\"" + std::to_string(i) + "\" result=\"r" + std::to_string(i) +
                  "\"/>";
        merge += "<feMergeNode in=\"r" + std::to_string(i) + "\"/>";
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
           "<filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">" +
           filter + merge +
           "</feMerge></filter><rect width=\"100\" height=\"100\" fill=\"red\" filter=\"url(#f)\"/></svg>\n";
}

// As a drawing program exports it: its namespaces as small entities, a
// green square on the left half of a 100 x 50 document.
inline std::string namespaceEntities()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
           "\t<!ENTITY ns_extend \"http://ns.adobe.com/Extensibility/1.0/\">\n"
           "\t<!ENTITY ns_ai \"http://ns.adobe.com/AdobeIllustrator/10.0/\">\n"
           "\t<!ENTITY ns_graphs \"http://ns.adobe.com/Graphs/1.0/\">\n"
           "\t<!ENTITY ns_vars \"http://ns.adobe.com/Variables/1.0/\">\n"
           "\t<!ENTITY ns_sfw \"http://ns.adobe.com/SaveForWeb/1.0/\">\n"
           "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
           "\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n"
           "]>\n"
           "<svg version=\"1.1\" xmlns:x=\"&ns_extend;\" xmlns:i=\"&ns_ai;\" xmlns:graph=\"&ns_graphs;\"\n"
           "\txmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">\n"
           "<metadata><sfw xmlns=\"&ns_sfw;\"><slices/></sfw></metadata>\n"
           "<rect i:knockout=\"Off\" width=\"50\" height=\"50\" fill=\"#00FF00\"/>\n"
           "</svg>\n";
}

}  // namespace hostile_artwork
