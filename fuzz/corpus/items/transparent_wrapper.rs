#[repr(transparent)]
#[transparent(Vec<u8>)]
struct Buffer<T: ?Sized> {
    data: Vec<u8>,
    marker: ::core::marker::PhantomData<T>,
}
