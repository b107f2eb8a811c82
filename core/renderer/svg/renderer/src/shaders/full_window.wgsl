// The triangle that covers the whole window, made from the vertex index alone: (-1, -1),
// (3, -1), (-1, 3). The build puts this in front of the crossfade and dim shaders.

@vertex
fn vs_main(@builtin(vertex_index) index: u32) -> @builtin(position) vec4<f32> {
    let x = 2.0 * f32((2u * index) & 2u) - 1.0;
    let y = 2.0 * f32(index & 2u) - 1.0;
    return vec4<f32>(x, y, 0.0, 1.0);
}
