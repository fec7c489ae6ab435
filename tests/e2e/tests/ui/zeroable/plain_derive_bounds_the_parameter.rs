// Without the attribute every type parameter is bounded: the struct is
// zeroable only for zeroable arguments, though its field would be for any.
use core::marker::PhantomData;
use flatcast::Zeroable;

struct NotZeroable;

#[derive(Zeroable)]
struct AlwaysZeroable<T> {
    a: PhantomData<T>,
}

fn main() {
    let _ = AlwaysZeroable::<NotZeroable>::zeroed();
}
