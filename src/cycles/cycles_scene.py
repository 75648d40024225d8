# Builds the scene Quillon wrote into a folder and renders it with Cycles.
# Run by Blender:  blender -b --factory-startup -P <this> -- <folder>
# The folder holds scene.json, meshes.bin (little-endian float32 arrays the
# description points into) and the pictures as PNG files. Only Blender's
# own modules and the Python standard library are used.

import array
import json
import math
import os
import sys

import bpy
from mathutils import Matrix, Vector


def arguments():
    argv = sys.argv
    return argv[argv.index("--") + 1:] if "--" in argv else []


def floats(data, offset, count):
    values = array.array("f")
    values.frombytes(data[offset:offset + 4 * count])
    if sys.byteorder != "little":
        values.byteswap()
    return values


def clear_file():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.lights,
                       bpy.data.cameras, bpy.data.images, bpy.data.worlds):
        for item in list(collection):
            collection.remove(item)


def new_collection(scene, name):
    collection = bpy.data.collections.new(name)
    scene.collection.children.link(collection)
    return collection


def build_mesh(name, description, data):
    count = description["count"]
    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(count)
    mesh.vertices.foreach_set("co", floats(data, description["positions"], 3 * count))
    triangles = count // 3
    mesh.loops.add(count)
    mesh.loops.foreach_set("vertex_index", array.array("i", range(count)))
    mesh.polygons.add(triangles)
    mesh.polygons.foreach_set("loop_start", array.array("i", range(0, count, 3)))
    mesh.polygons.foreach_set("loop_total", array.array("i", [3]) * triangles)
    if description.get("uvs", -1) >= 0:
        layer = mesh.uv_layers.new(name="UVMap")
        layer.data.foreach_set("uv", floats(data, description["uvs"], 2 * count))
    mesh.update(calc_edges=True)
    if description.get("normals", -1) >= 0:
        normals = floats(data, description["normals"], 3 * count)
        mesh.use_auto_smooth = True
        mesh.normals_split_custom_set([normals[i:i + 3] for i in range(0, 3 * count, 3)])
    mesh.polygons.foreach_set("use_smooth", array.array("b", [1]) * triangles)
    mesh.validate(clean_customdata=False)
    return mesh


def link(nodes, links, output, node_input):
    links.new(output, node_input)


def surface_material(name, description, pictures, fade=None):
    """A principled surface; `fade` (plane, opacity, length) makes the
    mirrored copy's material that thins out with the height above the floor."""
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    material.use_backface_culling = not description.get("two_sided", True)
    nodes = material.node_tree.nodes
    links = material.node_tree.links
    shader = nodes["Principled BSDF"]
    output = nodes["Material Output"]
    base = description["base"]
    shader.inputs["Base Color"].default_value = (base[0], base[1], base[2], 1.0)
    shader.inputs["Roughness"].default_value = description["roughness"]
    shader.inputs["Specular"].default_value = description["specular"]
    shader.inputs["Clearcoat"].default_value = description["clearcoat"]
    shader.inputs["Clearcoat Roughness"].default_value = 0.03
    picture = description.get("picture", -1)
    if picture >= 0 and pictures[picture] is not None:
        texture = nodes.new("ShaderNodeTexImage")
        texture.image = pictures[picture]
        texture.interpolation = "Linear"
        texture.extension = "REPEAT"
        tint = nodes.new("ShaderNodeMixRGB")
        tint.blend_type = "MULTIPLY"
        tint.inputs["Fac"].default_value = 1.0
        tint.inputs["Color2"].default_value = (base[0], base[1], base[2], 1.0)
        link(nodes, links, texture.outputs["Color"], tint.inputs["Color1"])
        link(nodes, links, tint.outputs["Color"], shader.inputs["Base Color"])
    alpha = description["alpha"]
    # Clear plastic: what the surface lets through passes straight, without
    # bending or tinting the light, and its highlights stay.
    surface = shader.outputs["BSDF"]
    opacity = None
    if alpha < 1.0:
        opacity = nodes.new("ShaderNodeValue")
        opacity.outputs[0].default_value = alpha
    if fade is not None:
        plane, strength, length = fade
        position = nodes.new("ShaderNodeNewGeometry")
        height = nodes.new("ShaderNodeVectorMath")
        height.operation = "DOT_PRODUCT"
        height.inputs[1].default_value = (plane[0], plane[1], plane[2])
        link(nodes, links, position.outputs["Position"], height.inputs[0])
        offset = nodes.new("ShaderNodeMath")
        offset.operation = "ADD"
        offset.inputs[1].default_value = plane[3]
        link(nodes, links, height.outputs["Value"], offset.inputs[0])
        distance = nodes.new("ShaderNodeMath")
        distance.operation = "ABSOLUTE"
        link(nodes, links, offset.outputs[0], distance.inputs[0])
        capped = nodes.new("ShaderNodeMath")
        capped.operation = "MINIMUM"
        capped.inputs[1].default_value = 2.0
        link(nodes, links, distance.outputs[0], capped.inputs[0])
        ramp = nodes.new("ShaderNodeMath")
        ramp.operation = "MULTIPLY_ADD"
        ramp.use_clamp = True
        ramp.inputs[1].default_value = -strength / length * 0.5
        ramp.inputs[2].default_value = strength
        link(nodes, links, capped.outputs[0], ramp.inputs[0])
        if opacity is not None:
            both = nodes.new("ShaderNodeMath")
            both.operation = "MULTIPLY"
            link(nodes, links, ramp.outputs[0], both.inputs[0])
            link(nodes, links, opacity.outputs[0], both.inputs[1])
            opacity = both
        else:
            opacity = ramp
    if opacity is not None:
        clear = nodes.new("ShaderNodeBsdfTransparent")
        mix = nodes.new("ShaderNodeMixShader")
        link(nodes, links, opacity.outputs[0], mix.inputs["Fac"])
        link(nodes, links, clear.outputs[0], mix.inputs[1])
        link(nodes, links, surface, mix.inputs[2])
        surface = mix.outputs[0]
        material.blend_method = "BLEND"
    link(nodes, links, surface, output.inputs["Surface"])
    return material


def add_sun(collection, name, direction, strength, angle, shadows):
    light = bpy.data.lights.new(name, "SUN")
    light.energy = strength
    light.angle = math.radians(angle)
    light.cycles.cast_shadow = shadows
    sun = bpy.data.objects.new(name, light)
    sun.rotation_mode = "QUATERNION"
    sun.rotation_quaternion = Vector((0.0, 0.0, 1.0)).rotation_difference(Vector(direction).normalized())
    collection.objects.link(sun)


def mirror_matrix(plane):
    a, b, c, d = plane
    return Matrix(((1 - 2 * a * a, -2 * a * b, -2 * a * c, -2 * a * d),
                   (-2 * a * b, 1 - 2 * b * b, -2 * b * c, -2 * b * d),
                   (-2 * a * c, -2 * b * c, 1 - 2 * c * c, -2 * c * d),
                   (0, 0, 0, 1)))


def main():
    folder = arguments()[0]
    with open(os.path.join(folder, "scene.json"), encoding="utf-8") as f:
        description = json.load(f)
    with open(os.path.join(folder, "meshes.bin"), "rb") as f:
        data = f.read()

    clear_file()
    scene = bpy.context.scene
    render = scene.render
    render.engine = "CYCLES"
    render.resolution_x = description["width"]
    render.resolution_y = description["height"]
    render.resolution_percentage = 100
    render.pixel_aspect_x = render.pixel_aspect_y = 1
    render.film_transparent = True
    render.dither_intensity = 0.0
    render.filter_size = 1.0
    render.use_compositing = True
    render.use_sequencer = False
    render.image_settings.file_format = "PNG"
    render.image_settings.color_mode = "RGBA"
    render.image_settings.color_depth = "8"
    render.filepath = os.path.join(folder, description["output"])
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0.0
    scene.view_settings.gamma = 1.0
    cycles = scene.cycles
    cycles.device = "CPU"
    cycles.samples = description["samples"]
    cycles.use_adaptive_sampling = False
    cycles.use_denoising = False
    cycles.seed = 0
    cycles.film_transparent_glass = True
    cycles.pixel_filter_type = "BOX"
    cycles.max_bounces = 8
    cycles.transparent_max_bounces = 16
    if "threads" in description:
        render.threads_mode = "FIXED"
        render.threads = description["threads"]

    world = bpy.data.worlds.new("Ambient")
    world.use_nodes = True
    ambient = description["world"]
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (ambient[0], ambient[1], ambient[2], 1)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 1.0
    scene.world = world
    # Light from the world is blocked only by what lies close by: the floor
    # gets soft contact shadows under the models, not a grain of far
    # occlusion all over it at low sample counts.
    cycles.use_fast_gi = True
    cycles.fast_gi_method = "REPLACE"
    world.light_settings.distance = description["occlusion_distance"]

    camera_description = description["camera"]
    camera_data = bpy.data.cameras.new("Camera")
    camera_data.type = "PERSP"
    camera_data.sensor_fit = "VERTICAL"
    camera_data.sensor_height = camera_description["sensor"]
    camera_data.lens = camera_description["lens"]
    camera_data.clip_start = camera_description["clip"][0]
    camera_data.clip_end = camera_description["clip"][1]
    camera = bpy.data.objects.new("Camera", camera_data)
    rows = camera_description["matrix"]
    camera.matrix_world = Matrix([rows[0:4], rows[4:8], rows[8:12], rows[12:16]])
    scene.collection.objects.link(camera)
    scene.camera = camera

    pictures = []
    for name in description["pictures"]:
        image = bpy.data.images.load(os.path.join(folder, name))
        image.colorspace_settings.name = "sRGB"
        pictures.append(image)

    models = new_collection(scene, "Models")
    lights = new_collection(scene, "Lights")
    floor_description = description["floor"]
    plane = floor_description["plane"]
    sun = description["sun"]
    # The sun's share that casts shadows is the shadow's opacity; the rest
    # lights the same way without them.
    share = sun["shadow_share"] if floor_description["shadow"] else 1.0
    add_sun(lights, "Sun", sun["direction"], sun["strength"] * share, sun["angle"], True)
    if share < 1.0:
        add_sun(lights, "Sun fill", sun["direction"], sun["strength"] * (1.0 - share), sun["angle"], False)

    materials = [surface_material("Material %d" % i, m, pictures) for i, m in enumerate(description["materials"])]
    fallback = {"base": [0.8, 0.8, 0.8], "roughness": 0.4, "specular": 0.5, "clearcoat": 0.0, "alpha": 1.0}
    meshes = []
    for index, mesh_description in enumerate(description["meshes"]):
        mesh = build_mesh("Mesh %d" % index, mesh_description, data)
        which = mesh_description.get("material", -1)
        mesh.materials.append(materials[which] if which >= 0 else surface_material("Plain", fallback, pictures))
        part = bpy.data.objects.new("Part %d" % index, mesh)
        models.objects.link(part)
        meshes.append((mesh, mesh_description))

    floor = None
    if floor_description["shadow"]:
        floor_collection = new_collection(scene, "Floor")
        size = floor_description["size"]
        floor_mesh = bpy.data.meshes.new("Floor")
        normal = Vector(plane[0:3]).normalized()
        centre = -plane[3] * normal
        side = normal.orthogonal().normalized()
        other = normal.cross(side)
        corners = [centre + size * (u * side + v * other) for u, v in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        floor_mesh.from_pydata(corners, [], [(0, 1, 2, 3)])
        floor = bpy.data.objects.new("Floor", floor_mesh)
        floor.is_shadow_catcher = True
        floor_collection.objects.link(floor)

    layer = scene.view_layers[0]
    layer.cycles.use_denoising = False
    if floor_description["reflection"] and meshes:
        # The reflection: the models mirrored in the floor, seen only by the
        # camera, thinning out with the height as the live view shows it;
        # rendered in a layer of its own and laid under the scene.
        mirrored = new_collection(scene, "Reflection")
        mirror = mirror_matrix(plane)
        fade = (plane, floor_description["reflection_opacity"], floor_description["reflection_length"])
        mirrored_materials = [surface_material("Mirrored %d" % i, m, pictures, fade)
                              for i, m in enumerate(description["materials"])]
        for index, (mesh, mesh_description) in enumerate(meshes):
            copy = mesh.copy()
            which = mesh_description.get("material", -1)
            copy.materials.clear()
            copy.materials.append(mirrored_materials[which] if which >= 0
                                  else surface_material("Plain mirrored", fallback, pictures, fade))
            twin = bpy.data.objects.new("Mirrored %d" % index, copy)
            twin.matrix_world = mirror
            twin.visible_shadow = False
            twin.visible_diffuse = False
            twin.visible_glossy = False
            twin.visible_transmission = False
            twin.visible_volume_scatter = False
            mirrored.objects.link(twin)
        mirror_lights = new_collection(scene, "Mirrored lights")
        mirrored_direction = (mirror.to_3x3() @ Vector(sun["direction"]))
        add_sun(mirror_lights, "Mirrored sun", mirrored_direction, sun["strength"], sun["angle"], False)

        reflection_layer = scene.view_layers.new("Reflection")
        reflection_layer.cycles.use_denoising = False
        for name in ("Models", "Lights", "Floor"):
            if name in reflection_layer.layer_collection.children:
                reflection_layer.layer_collection.children[name].exclude = True
        for name in ("Reflection", "Mirrored lights"):
            layer.layer_collection.children[name].exclude = True

        scene.use_nodes = True
        tree = scene.node_tree
        for node in list(tree.nodes):
            tree.nodes.remove(node)
        main_pass = tree.nodes.new("CompositorNodeRLayers")
        main_pass.layer = layer.name
        reflection_pass = tree.nodes.new("CompositorNodeRLayers")
        reflection_pass.layer = reflection_layer.name
        over = tree.nodes.new("CompositorNodeAlphaOver")
        composite = tree.nodes.new("CompositorNodeComposite")
        composite.use_alpha = True
        tree.links.new(reflection_pass.outputs["Image"], over.inputs[1])
        tree.links.new(main_pass.outputs["Image"], over.inputs[2])
        tree.links.new(over.outputs["Image"], composite.inputs["Image"])

    bpy.ops.render.render(write_still=True)
    print("Quillon: written", render.filepath, flush=True)


main()
