/*
 * Draws a clock hand as an image that turns. Its Rotate transform becomes a list of motions: its
 * own motion first, then those of its carriers. At a given time each motion's angle is evaluated
 * and the steps are composed into one affine HandMap. That map is inverted into a texture-space
 * uniform and adjusted for the cropped texture, and the region the hand covers is derived from it.
 * HandRenderer is used in order: create, prepare (rasterise, crop, make GPU objects on the device
 * thread), update (write the uniform), render (bind and draw). update and render do nothing until
 * prepare has succeeded.
 */
#include "quarvelin/renderer/svg/element/hand.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "crop.hpp"
#include "device_link.hpp"
#include "quarvelin/renderer/gpu/buffers.hpp"

namespace quarvelin {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// A map whose determinant is this small squeezes the part to a line: it is drawn unmoved.
const float kMinDeterminant = std::ldexp(1.0f, -36);

// Maps texture coordinates to themselves: axes (1,0) and (0,1) with zero shift.
constexpr TransformUniform kIdentityUniform{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};

// In SVG's y-down space a positive angle turns clockwise on screen: (1,0) at 90 degrees becomes
// (0,1).
Point rotated(Point v, float degrees) {
    const float a = degrees * kRadiansPerDegree;
    const float c = std::cos(a);
    const float s = std::sin(a);
    return Point{v.x * c - v.y * s, v.x * s + v.y * c};
}

// The map of one step alone.
HandMap step_map(const MotionStep& step, Point centre) {
    // With a vembo point the step only translates: the point moves as its arm about centre would
    // turn, and the part keeps its angle. Example: centre (0,0), point (10,0), 90 degrees gives a
    // shift of (-10, 10).
    if (step.vembo_point) {
        const Point p = *step.vembo_point;
        const Point arm{p.x - centre.x, p.y - centre.y};
        const Point turned = rotated(arm, step.angle);
        return HandMap{1.0f, 0.0f, 0.0f, 1.0f, turned.x - arm.x, turned.y - arm.y};
    }
    const float a = step.angle * kRadiansPerDegree;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // q -> centre + R (q - centre)
    return HandMap{c, s, -s, c, centre.x - (c * centre.x - s * centre.y), centre.y - (s * centre.x + c * centre.y)};
}

}  // namespace

Point HandMap::apply(Point p) const { return Point{xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }

// Composes maps so that the result's apply(p) equals apply(inner.apply(p)): inner is applied
// first.
HandMap HandMap::after(const HandMap& inner) const {
    return HandMap{xx * inner.xx + xy * inner.yx,      yx * inner.xx + yy * inner.yx,
                   xx * inner.xy + xy * inner.yy,      yx * inner.xy + yy * inner.yy,
                   xx * inner.x0 + xy * inner.y0 + x0, yx * inner.x0 + yy * inner.y0 + y0};
}

// The list is walked backwards and each own map is put inside the map built so far. So steps[0],
// the part's own motion, is applied first, and the last carrier is applied last. An unset step
// centre defaults to the document's middle.
HandMap hand_map(const std::vector<MotionStep>& steps, CanvasSize document) {
    HandMap map;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        const Point centre = step->center.value_or(Point{0.5f * document.width, 0.5f * document.height});
        const HandMap own = step_map(*step, centre);
        // The outer steps gathered so far are dropped except for where they carry this step's
        // centre. The part therefore follows its carrier without taking on the carrier's turn.
        if (step->absolute_angle) {
            // The part keeps its own angle; only its centre rides along.
            const Point carried = map.apply(centre);
            HandMap moved = own;
            moved.x0 += carried.x - centre.x;
            moved.y0 += carried.y - centre.y;
            map = moved;
        } else {
            map = map.after(own);
        }
    }
    return map;
}

// The uniform holds the inverse map, taking each drawn point back to where it lies in the unmoved
// image. It is rescaled to coordinates normalised by document width and height. For example, a
// shift x0 = 10 on a 100-wide document gives shift[0] = -0.1.
TransformUniform hand_uniform(const HandMap& map, CanvasSize document) {
    const float det = map.xx * map.yy - map.xy * map.yx;
    // The negated test also catches a NaN determinant. Degenerate or non-finite maps fall back to
    // identity, drawing the part unmoved.
    if (!(std::fabs(det) > kMinDeterminant)) return kIdentityUniform;
    const float sx = map.yy / det;
    const float kx = -map.xy / det;
    const float ky = -map.yx / det;
    const float sy = map.xx / det;
    const float tx = -(sx * map.x0 + kx * map.y0);
    const float ty = -(ky * map.x0 + sy * map.y0);
    for (const float v : {sx, kx, ky, sy, tx, ty}) {
        if (!std::isfinite(v)) return kIdentityUniform;
    }
    const float w = document.width;
    const float h = document.height;
    // With u = x/w and v = y/h, each coefficient is rescaled by the ratio of the axes it links,
    // e.g. kx becomes kx * h / w.
    return TransformUniform{{sx, ky * w / h, 0, 0}, {kx * h / w, sy, 0, 0}, {tx / w, ty / h, 0, 0}};
}

TransformUniform cropped_uniform(const TransformUniform& uniform, const TexelBox& box, std::uint32_t width,
                                 std::uint32_t height) {
    // s' = (s W - left) / box width, t' = (t H - top) / box height.
    const float ks = static_cast<float>(width) / static_cast<float>(box.width());
    // Example: a 400-wide canvas with a box at left 100, width 50 gives ks 8 and ds 2. Texel 100,
    // s = 0.25, maps to 0.25 * 8 - 2 = 0, the cut texture's left edge.
    const float kt = static_cast<float>(height) / static_cast<float>(box.height());
    const float ds = static_cast<float>(box.left) / static_cast<float>(box.width());
    const float dt = static_cast<float>(box.top) / static_cast<float>(box.height());
    return TransformUniform{{uniform.x_axis[0] * ks, uniform.x_axis[1] * kt, 0, 0},
                            {uniform.y_axis[0] * ks, uniform.y_axis[1] * kt, 0, 0},
                            {uniform.shift[0] * ks - ds, uniform.shift[1] * kt - dt, 0, 0}};
}

// Maps the four corners of the painted box back through the inverse of the uniform and takes their
// bounding box: where the part lands, in face coordinates normalised to 0..1. A near-singular or
// non-finite map gives the whole face.
FaceRegion shown_region(const TransformUniform& uniform, const TexelBox& box, std::uint32_t width,
                        std::uint32_t height) {
    // (s, t) = A (u, v) + shift with A = [x_axis y_axis]; back: (u, v) = A^-1 ((s, t) - shift).
    const double a = uniform.x_axis[0], b = uniform.y_axis[0], c = uniform.x_axis[1], d = uniform.y_axis[1];
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return FaceRegion::whole();
    const double w = width, h = height;
    const double corners[4][2] = {{box.left / w, box.top / h},
                                  {box.right / w, box.top / h},
                                  {box.left / w, box.bottom / h},
                                  {box.right / w, box.bottom / h}};
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const auto& corner : corners) {
        const double s = corner[0] - uniform.shift[0];
        const double t = corner[1] - uniform.shift[1];
        const double u = (d * s - b * t) / det;
        const double v = (a * t - c * s) / det;
        left = std::min(left, u);
        right = std::max(right, u);
        top = std::min(top, v);
        bottom = std::max(bottom, v);
    }
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) {
        return FaceRegion::whole();
    }
    return FaceRegion{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                      static_cast<float>(bottom)};
}

// A non-Rotate element yields no motions. Otherwise the element's own motion comes first and its
// carrier's chain follows, the order hand_map expects.
std::vector<Motion> hand_motions(const ClockElement& element) {
    std::vector<Motion> motions;
    const auto* rotate = std::get_if<Rotate>(&element.transform);
    if (rotate == nullptr) return motions;
    Motion own{rotate->angle_expr, rotate->center, std::nullopt, false};
    if (rotate->vembo) own.vembo_point = rotate->vembo->point;
    if (rotate->carrier) own.absolute_angle = rotate->carrier->absolute_angle;
    motions.push_back(std::move(own));
    if (rotate->carrier) motions.insert(motions.end(), rotate->carrier->chain.begin(), rotate->carrier->chain.end());
    return motions;
}

struct HandObjects {
    gpu::Buffer transform_buffer;
    gpu::BindGroup transform_bind_group;
};

// The GPU side, made together on the device's thread and let go of there.
struct HandRenderer::Gpu {
    GpuTexture texture;
    gpu::DeviceBound<HandObjects> objects;
};

// hand_motions reads element_, not the moved-from parameter. This works only if element_ is
// declared before motions_, because members are initialised in declaration order.
HandRenderer::HandRenderer(ClockElement element) : element_(std::move(element)), motions_(hand_motions(element_)) {}

HandRenderer::~HandRenderer() = default;

Result<std::unique_ptr<HandRenderer>> HandRenderer::create(ClockElement element) {
    if (!std::holds_alternative<Rotate>(element.transform)) {
        return fail(fmt::format("HandRenderer requires Rotate transform, got {}", debug_form(element.transform)));
    }
    return std::unique_ptr<HandRenderer>(new HandRenderer(std::move(element)));
}

// Rasterises the element over the full box and keeps the painted box grown by one texel. An empty
// image keeps a 1x1 box at the origin. The canvas size is returned so the uniforms can be rescaled
// to the cut texture.
Result<HandImage> draw_hand(const RenderTree& tree, std::string_view id, PixelSize box_size) {
    auto image = rasterize_element_in_place(tree, id, box_size.width, box_size.height);
    QV_TRY(image);
    // Sampled at its edge, the cropped texture gives what the whole one gave there.
    const auto painted = painted_box(*image);
    const TexelBox box = painted ? grown(*painted, 1, image->width, image->height) : TexelBox{0, 0, 1, 1};
    return HandImage{element_detail::cropped(*image, box), box, image->width, image->height};
}

Result<void> HandRenderer::prepare(const PrepareContext& context) {
    auto image = draw_hand(context.tree, element_.id, context.box_size);
    QV_TRY(image);
    return prepare(context, std::move(image).value());
}

// The GPU objects are made inside link.run on the device thread. The renderer's fields change only
// after that succeeds, so a failure leaves the earlier state and GPU objects in place.
Result<void> HandRenderer::prepare(const PrepareContext& context, HandImage image) {
    const RasterImage part = std::move(image.part);
    const TexelBox box = image.box;
    const std::uint32_t canvas_width = image.canvas_width;
    const std::uint32_t canvas_height = image.canvas_height;

    const element_detail::DeviceLink link(context);
    auto made = std::make_unique<Gpu>();
    const std::string& id = element_.id;
    auto ran = link.run([&] {
        made->texture = upload_texture(context.device, context.queue, context.device_thread, *context.pipelines, part,
                                       fmt::format("{} Texture", id));
        HandObjects objects;
        // CopyDst lets update overwrite the uniform each frame with wgpuQueueWriteBuffer.
        objects.transform_buffer =
            gpu::create_buffer(context.device, fmt::format("{} Transform Buffer", id),
                               WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, sizeof(TransformUniform));
        objects.transform_bind_group = gpu::create_uniform_bind_group(
            context.device, fmt::format("{} Transform Bind Group", id), context.pipelines->transform_layout,
            objects.transform_buffer, sizeof(TransformUniform));
        made->objects = link.bind(std::move(objects));
    });
    QV_TRY(ran);
    document_size_ = context.tree.size();
    canvas_width_ = canvas_width;
    canvas_height_ = canvas_height;
    box_ = box;
    region_ = shown_region(uniform_, box_, canvas_width_, canvas_height_);
    gpu_ = std::move(made);
    return {};
}

// Evaluates each motion's angle expression at time, keeping the motions' order.
std::vector<MotionStep> HandRenderer::steps_at(const ClockTime& time) const {
    std::vector<MotionStep> steps;
    steps.reserve(motions_.size());
    for (const Motion& motion : motions_) {
        steps.push_back(
            MotionStep{motion.angle_expr.number_at(time), motion.center, motion.vembo_point, motion.absolute_angle});
    }
    return steps;
}

// Does nothing before prepare. The region is worked out from the uncropped uniform, while the
// buffer receives the cropped one that matches the uploaded texture.
void HandRenderer::update(const gpu::Queue& queue, const ClockTime& time) {
    if (!gpu_ || !gpu_->objects.transform_buffer) return;
    uniform_ = hand_uniform(hand_map(steps_at(time), document_size_), document_size_);
    region_ = shown_region(uniform_, box_, canvas_width_, canvas_height_);
    const TransformUniform written = cropped_uniform(uniform_, box_, canvas_width_, canvas_height_);
    gpu::wgpu().wgpuQueueWriteBuffer(queue.get(), gpu_->objects.transform_buffer.get(), 0, &written, sizeof(written));
}

void HandRenderer::render(WGPURenderPassEncoder pass, const ClockTime&) {
    if (!gpu_ || !gpu_->texture.bind_group || !gpu_->objects.transform_bind_group) return;
    const auto& api = gpu::wgpu();
    const std::uint32_t zero_offset = 0;
    api.wgpuRenderPassEncoderSetBindGroup(pass, 0, gpu_->texture.bind_group.get(), 0, nullptr);
    // The transform bind group takes one dynamic offset, here 0, since the buffer holds one
    // uniform.
    api.wgpuRenderPassEncoderSetBindGroup(pass, 1, gpu_->objects.transform_bind_group.get(), 1, &zero_offset);
    api.wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
}

std::optional<FaceRegion> HandRenderer::draw_region() const { return region_; }

// Only a use of the variable "millisecond" counts, so an angle that changes only with seconds is
// reported as not animating.
bool HandRenderer::is_animating() const {
    for (const Motion& motion : motions_) {
        if (motion.angle_expr.uses_variable("millisecond")) return true;
    }
    return false;
}

}  // namespace quarvelin
